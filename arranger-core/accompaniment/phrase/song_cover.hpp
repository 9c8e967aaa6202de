#pragma once
// Which chord and which section hold a tick. Generators stamp every stroke and note with the ids of
// both, and skip positions that neither holds.

#include <cstdint>
#include <vector>

#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The first chord event (in song order) whose half-open span holds `tick`; null when none does.
[[nodiscard]] inline const sequencer::ChordEvent* covering_chord(const sequencer::Song& song,
                                                                 std::uint64_t tick) {
    for (const sequencer::ChordEvent& chord : song.chords) {
        if (tick >= chord.start_tick && tick - chord.start_tick < chord.length_ticks) return &chord;
    }
    return nullptr;
}

// The first section (in song order) whose half-open span holds `tick`; null when none does.
[[nodiscard]] inline const sequencer::Section* covering_section(const sequencer::Song& song,
                                                                std::uint64_t tick) {
    for (const sequencer::Section& section : song.sections) {
        if (tick >= section.start_tick && tick < section.end_tick) return &section;
    }
    return nullptr;
}

// The exclusive end tick of a chord event, saturated.
[[nodiscard]] inline std::uint64_t chord_end(const sequencer::ChordEvent& chord) {
    const std::uint64_t end = chord.start_tick + chord.length_ticks;
    return end < chord.start_tick ? UINT64_MAX : end;
}

}  // namespace tarvel::arranger
