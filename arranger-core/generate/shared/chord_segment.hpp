#pragma once
// A chord as the walking generator reads it: the symbol text over a stretch of seconds.

#include <cstdint>
#include <optional>
#include <string>

namespace tarvel::arranger {

// One chord span; the text and level are copied into every note walked over it.
struct ChordSegment {
    std::string label;                // the chord symbol text
    float start = 0.0f;               // seconds
    float end = 0.0f;                 // seconds
    std::optional<std::string> text;  // the caller's tag (the section), copied through
    std::uint8_t level = 10;          // the phrase's level byte, copied through

    bool operator==(const ChordSegment&) const = default;
};

}  // namespace tarvel::arranger
