#pragma once
// Where the performance is, as every read-out of the score sees it. The playback position counts
// beats from the start and runs on past the score's end while the loop repeats; the read-outs of the
// own performance wrap it into the loop, while a part scope (a host's timeline) holds it on the
// score's last tick instead. One rule for the display, the strip, the indicators and the stage, so
// none of them stops glowing or reads "18 / 16" after the first loop.

#include <cstdint>

#include "player-core/parts/score/prepared_score.hpp"

namespace tarvel::player_kit {

// How a read-out follows the position past the score's end.
enum class PlayheadRule : std::uint8_t {
    wrap,  // the own performance: modulo the loop
    cap,   // a part scope: held at the last tick
};

// The playhead tick: ticks per beat × position (saturating, NaN and negatives 0), then wrapped
// into the length or capped at length − 1; a zero length gives tick 0.
[[nodiscard]] std::uint64_t playhead_tick(std::uint64_t length_ticks, std::uint16_t ticks_per_beat, double position,
                                          PlayheadRule rule);
[[nodiscard]] std::uint64_t playhead_tick(const player::PreparedScore& score, double position, PlayheadRule rule);

// The position in beats the same rule gives (the tick above over ticks per beat, 0 without them).
[[nodiscard]] double playhead_beats(const player::PreparedScore& score, double position, PlayheadRule rule);

// Whole beats of the score: ceil(length / ticks per beat), clamped to 0..65535.
[[nodiscard]] std::uint16_t total_beats(const player::PreparedScore& score);

}  // namespace tarvel::player_kit
