#pragma once
// The failure of a bass-line generator (engine bass, walking bass, line-section bass). The chord
// variants carry the text of the chord-symbol error they stand for.

#include <cstdint>
#include <string>

#include "harmony-core/chord_symbol.hpp"

namespace tarvel::arranger {

// One bass-line failure; `text` carries the chord text of the four chord kinds.
struct BassLineError {
    enum class Kind : std::uint8_t {
        InvalidTiming,
        InvalidRoot,
        InvalidChordName,
        UnsupportedQuality,
        InvalidDegree,
        NoPosition,
        NoEvents,
    };
    Kind kind = Kind::InvalidTiming;
    std::string text;  // the four chord variants only

    bool operator==(const BassLineError&) const = default;
};

// "invalid bass timing", "invalid root: {}", ..., "no bass line events generated".
[[nodiscard]] std::string to_string(const BassLineError& error);

// A chord-symbol failure as a bass-line error: the four chord kinds keep their text; any other
// harmony error becomes InvalidDegree carrying the harmony error's whole display text.
[[nodiscard]] BassLineError bass_error_from_harmony_error(const harmony::HarmonyError& error);

}  // namespace tarvel::arranger
