#pragma once
// The fretting hand's facts of a six-string voicing: which finger frets which string and whether the
// index finger lies across several strings as a barre. A voicing that needs a fifth finger has none.

#include <cstdint>
#include <optional>
#include <vector>

#include "fret-core/fretboard/voicing.hpp"

namespace tarvel::fret {

// One fretted string and the finger (1 index ... 4 little) that holds it.
struct FingerAssignment {
    std::uint8_t string = 0;  // string number, 6 = lowest
    std::uint8_t fret = 0;
    std::uint8_t finger = 0;

    bool operator==(const FingerAssignment&) const = default;
};

// The index finger across `highest_string` down to `lowest_string` at `fret`.
struct Barre {
    std::uint8_t fret = 0;
    std::uint8_t highest_string = 0;
    std::uint8_t lowest_string = 0;

    bool operator==(const Barre&) const = default;
};

// The whole hand's fingering of one voicing.
struct FrettingHandFacts {
    std::vector<FingerAssignment> assignments;  // by string number descending
    std::uint64_t fingers_used = 0;             // the highest finger assigned, 0 when none
    std::optional<Barre> barre;

    bool operator==(const FrettingHandFacts&) const = default;
};

// Whether the analysis may lay the index finger across strings.
enum class BarreUse : std::uint8_t { Forbidden, Allowed };

// The hand's fingering of `voicing`, or none when it needs more than four fingers.
[[nodiscard]] std::optional<FrettingHandFacts> analyze_voicing_fingering(const SixStringVoicing& voicing,
                                                                         BarreUse barre_use);

}  // namespace tarvel::fret
