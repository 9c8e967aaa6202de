/*
 * Converts a running playback position into a tick inside the score; the beat read-out is derived
 * from that tick, so both follow the same wrap or cap rule.
 */
#include "player-kit/panel/display/clock/playhead.hpp"

#include <algorithm>

#include "base-core/checked_math.hpp"

namespace tarvel::player_kit {

std::uint64_t playhead_tick(std::uint64_t length_ticks, std::uint16_t ticks_per_beat, double position,
                            PlayheadRule rule) {
    auto raw = base::saturating_cast<std::uint64_t>(static_cast<double>(ticks_per_beat) * position);
    // Has to come before the next line, where a zero length would divide by zero or underflow to a
    // huge cap.
    if (length_ticks == 0) return 0;
    return rule == PlayheadRule::wrap ? raw % length_ticks : std::min(raw, length_ticks - 1);
}

std::uint64_t playhead_tick(const player::PreparedScore& score, double position, PlayheadRule rule) {
    return playhead_tick(score.length_ticks, score.ticks_per_beat, position, rule);
}

double playhead_beats(const player::PreparedScore& score, double position, PlayheadRule rule) {
    if (score.ticks_per_beat == 0) return 0.0;
    return static_cast<double>(playhead_tick(score, position, rule)) / score.ticks_per_beat;
}

std::uint16_t total_beats(const player::PreparedScore& score) {
    if (score.ticks_per_beat == 0) return 0;
    // Rounds up by testing the remainder, which avoids the overflow that adding to a very long
    // length could cause.
    std::uint64_t beats = score.length_ticks / score.ticks_per_beat + (score.length_ticks % score.ticks_per_beat != 0);
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(beats, 65535));
}

}  // namespace tarvel::player_kit
