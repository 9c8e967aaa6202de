#pragma once
// The two cheap controls applied after composing: balance leans a part's dynamics toward one side
// (cymbals against drums, right hand against left, high strings against low, off-beats against
// on-beats) and ring shortens notes and, below a threshold, lifts the sustain pedal. Part scoring
// applies the rule per section; the session applies it to the whole score.

#include <cstdint>
#include <expected>
#include <string>

#include "player-core/parts/score/prepared_score.hpp"

namespace tarvel::player {

// Ring below this lifts the sustain pedal: the presses are dropped.
inline constexpr float pedal_ring_threshold = 0.54f;

// True unless balance is exactly 0.5 and ring exactly 1.0 (a NaN is never neutral).
[[nodiscard]] bool shaping_is_neutral(float balance, float ring);

// Moves one event's velocity and shortens its length for a part. A zero-length event keeps its
// length 0 (the finaliser drops it) instead of clamping into an empty range.
void shape_event(NoteEvent& event, PartRole part, std::uint16_t ticks_per_beat, float balance, float ring);

// A shaped deep copy of a finished score; "Invalid gesture" for a value outside 0..=1 or a NaN.
[[nodiscard]] std::expected<PreparedScore, std::string> apply_shaping(const PreparedScore& score, float balance,
                                                                      float ring);

}  // namespace tarvel::player
