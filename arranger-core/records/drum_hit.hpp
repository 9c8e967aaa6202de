#pragma once
// One stroke of a drum part, as the drum generators write it, the playability solvers prove it and
// the score plays it. A record of its own, below the solvers and the generators that share it.

#include <cstdint>
#include <optional>
#include <string>

#include "sequencer-core/timing/drum_kind.hpp"

namespace tarvel::arranger {

// The kit's drums and articulations live beside their General MIDI mapping.
using sequencer::DrumKind;
namespace drum_articulation = sequencer::drum_articulation;

// One stroke of a drum part. A part keeps its hits in part order: by start, then kind, stable
// otherwise.
struct DrumHit {
    std::optional<std::string> chord_id;    // the chord event whose span holds the start
    std::optional<std::string> section_id;  // the section whose span holds the start
    std::uint64_t start = 0;                // tick
    std::uint64_t duration = 1;             // ticks, at least 1
    std::uint8_t accent = 0;                // 1 for an accented (primary) stroke
    std::uint8_t fill = 0;                  // 1 for a fill stroke
    std::uint8_t articulation = drum_articulation::plain;
    DrumKind kind = DrumKind::Kick;
    std::uint8_t level = 10;      // the holding section's level byte (10 when none)
    std::uint8_t velocity = 100;  // 1..=127

    bool operator==(const DrumHit&) const = default;
};

}  // namespace tarvel::arranger
