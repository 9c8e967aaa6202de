#pragma once
// Small prepared scores for the player's tests: a note, a finalised score of a part, and a drum
// groove of hits every eighth note with a kick on each half note, so that each test states only
// what it is about.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "player-core/parts/score/prepared_score.hpp"

namespace tarvel::test_support {

// A note of velocity 100; the voice defaults to the key (a drum note's voice is its key).
inline player::NoteEvent note_event(std::uint64_t start, std::uint64_t end, std::uint8_t key, int voice = -1) {
    player::NoteEvent event;
    event.start = start;
    event.end = end;
    event.note = key;
    event.velocity = 100;
    event.voice = static_cast<std::uint8_t>(voice < 0 ? key : voice);
    return event;
}

struct ScoreShape {
    std::uint64_t length_ticks = 1920;
    float tempo_bpm = 120.0f;
    std::uint16_t ticks_per_beat = 480;
};

// The score of a part with these notes, finalised; a test that needs a score it cannot finalise
// builds it by hand.
inline player::PreparedScore finalized_score(player::PartRole part, std::vector<player::NoteEvent> events,
                                             ScoreShape shape = {}) {
    player::PreparedScore score;
    score.events = std::move(events);
    score.length_ticks = shape.length_ticks;
    score.tempo_bpm = shape.tempo_bpm;
    score.ticks_per_beat = shape.ticks_per_beat;
    score.part = static_cast<std::uint8_t>(part);
    if (!player::finalize_score(score)) throw std::invalid_argument("test score does not finalise");
    return score;
}

// Hi-hats every eighth note with a kick on each half note, at 480 ticks per beat.
inline std::shared_ptr<const player::PreparedScore> drum_groove(ScoreShape shape = {.length_ticks = 7680}) {
    std::vector<player::NoteEvent> hits;
    for (std::uint64_t tick = 0; tick < shape.length_ticks; tick += 240) {
        hits.push_back(note_event(tick, tick + 120, tick % 960 == 0 ? 36 : 42));
    }
    return std::make_shared<const player::PreparedScore>(
        finalized_score(player::PartRole::Drums, std::move(hits), shape));
}

}  // namespace tarvel::test_support
