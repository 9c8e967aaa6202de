/*
 * Decides whether a tempo ceiling is acceptable for a song and converts milliseconds into ticks at
 * such a ceiling. Both conversions share one quotient and differ only in the direction of
 * rounding. Neither checks the ceiling itself, so that check belongs before them.
 */
#include "arranger-core/accompaniment/playability/entry/playability_limits.hpp"

#include <cmath>
#include <string>

#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::string_view ceiling_message =
    "playability tempo ceiling must cover the song tempo and be at most 320 BPM";

// The exact product the conversion rounds: ms x ceiling first, then the resolution.
double tick_quotient(double ms, float tempo_ceiling, std::uint16_t ticks_per_quarter) {
    // 60000 is the number of milliseconds in a minute. For 30 ms at 120 BPM and 960 ticks per
    // quarter, the quotient is 57.6.
    return ms * static_cast<double>(tempo_ceiling) * static_cast<double>(ticks_per_quarter) /
           60000.0;
}

}  // namespace

std::expected<void, GenerationError> check_playability_tempo_ceiling(const sequencer::Song& song,
                                                                     float tempo_ceiling) {
    // Written as the accepting comparisons so that NaN, which fails every comparison, is refused.
    const bool covers = std::isfinite(tempo_ceiling) &&
                        tempo_ceiling <= max_playability_tempo_ceiling &&
                        tempo_ceiling >= song.tempo;
    if (!covers) return std::unexpected(message_error(ceiling_message));
    return {};
}

// Use this for time a player needs: 57.6 becomes 58.
std::uint64_t ms_to_ticks(double ms, float tempo_ceiling, std::uint16_t ticks_per_quarter) {
    return base::saturating_cast<std::uint64_t>(
        std::ceil(tick_quotient(ms, tempo_ceiling, ticks_per_quarter)));
}

// Use this for time that may be taken away: 57.6 becomes 57.
std::uint64_t ms_to_ticks_rounded_down(double ms, float tempo_ceiling,
                                       std::uint16_t ticks_per_quarter) {
    return base::saturating_cast<std::uint64_t>(
        std::floor(tick_quotient(ms, tempo_ceiling, ticks_per_quarter)));
}

}  // namespace tarvel::arranger
