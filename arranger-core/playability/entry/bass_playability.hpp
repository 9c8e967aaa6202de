#pragma once
// The bass part's own playability pass: one bass player at the tempo ceiling cannot restart a note
// sooner than the recovery time, leap further than the maximum interval, or hold a note into the
// next one. The pass drops, re-octaves and trims notes until the line obeys all three.

#include <cstdint>
#include <expected>
#include <vector>

#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// What the pass changed.
struct BassPlayability {
    std::uint64_t dropped_notes = 0;    // came too soon after a kept note
    std::uint64_t repitched_notes = 0;  // moved to another octave by the leap limit

    bool operator==(const BassPlayability&) const = default;
};

// Makes `line` playable: recovery_ms 1..=1000 between kept starts, max_leap 12..=24 semitones.
// The line leaves in start order; on failure it is unchanged.
[[nodiscard]] std::expected<BassPlayability, GenerationError> check_bass_playability(std::uint16_t recovery_ms,
                                                                                     std::uint8_t max_leap,
                                                                                     const sequencer::Song& song,
                                                                                     std::vector<BassEvent>& line,
                                                                                     float tempo_ceiling);

}  // namespace tarvel::arranger
