#pragma once
// A song played through its performance sequence, written out as a song of its own: sections laid
// end to end in playing order (each repetition a section of its own) with chords, meter map and
// playback instructions carried onto the new timeline. Everything downstream of the compose entry
// works on this performed song; the same song and sequence always compile to the same result.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "sequencer-core/model/playback_instructions.hpp"
#include "sequencer-core/model/song.hpp"
#include "sequencer-core/timing/performance_sequence.hpp"

namespace tarvel::sequencer {

// One section repetition of the performance: which step played which section, and where.
struct PerformedPart {
    std::string step_id;
    std::string section_id;
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;
    std::uint64_t performance_start = 0;
    std::uint64_t performance_end = 0;
    std::uint16_t repetition = 0;  // 0 for the step's first playing of the section

    bool operator==(const PerformedPart&) const = default;
};

// The span of the song timeline a part plays and where it lands on the performance timeline.
[[nodiscard]] PerformanceRange performance_range(const PerformedPart& part);

// The compiled performance: a valid song on the performance timeline and its parts in order.
struct PerformedSong {
    Song song;
    std::vector<PerformedPart> parts;
    bool identity = false;  // the sequence left the song unchanged; `song` is a copy of the input

    bool operator==(const PerformedSong&) const = default;
};

// Plays `song` through `sequence` (empty = every section once, in time order).
[[nodiscard]] std::expected<PerformedSong, SequenceError> compile_performance(const Song& song,
                                                                              const PerformanceSequence& sequence);

}  // namespace tarvel::sequencer
