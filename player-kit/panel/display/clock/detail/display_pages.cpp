/*
 * Turns beat counts and pointer positions into pages and beats, and the playhead into the strip's
 * text. Page and beat ranges are half-open, and results are clamped so that callers can pass
 * positions beyond the score or the grid. The strip text takes its position from playhead_beats.
 */
#include "player-kit/panel/display/clock/display_pages.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base-core/checked_math.hpp"

namespace tarvel::player_kit {

std::uint16_t last_page(std::uint16_t total_beats) {
    return total_beats == 0 ? 0 : static_cast<std::uint16_t>((total_beats - 1) / beats_per_page);
}

PageBeats page_beats(std::uint16_t page, std::uint16_t total_beats) {
    std::uint32_t first = std::uint32_t{page} * beats_per_page;
    std::uint32_t end = std::min<std::uint32_t>(first + beats_per_page, total_beats);
    // A page past the end comes back empty, not reversed: page 3 of 40 beats gives {48, 48}.
    return {static_cast<std::uint16_t>(std::min<std::uint32_t>(first, 65535)),
            static_cast<std::uint16_t>(std::max(end, std::min<std::uint32_t>(first, 65535)))};
}

std::uint16_t playing_page(double position, std::uint16_t total_beats, PlayheadRule rule) {
    if (total_beats == 0) return 0;
    auto beat = base::saturating_cast<std::uint16_t>(position);
    beat = rule == PlayheadRule::wrap ? static_cast<std::uint16_t>(beat % total_beats)
                                      : std::min<std::uint16_t>(beat, total_beats - 1);
    return static_cast<std::uint16_t>(beat / beats_per_page);
}

std::uint16_t beat_at_x(float x, float left, float width, PageBeats page) {
    int beats = page.end - page.first;
    if (beats <= 0) return page.first;
    float f = std::floor((x - left) / width * static_cast<float>(beats));
    // NaN is sorted out first because clamp would let it through, and the clamp precedes the cast
    // because converting an out-of-range float to int is undefined.
    int k = std::isnan(f) ? 0 : static_cast<int>(std::clamp(f, 0.0f, static_cast<float>(beats - 1)));
    return static_cast<std::uint16_t>(page.first + k);
}

std::string strip_position_text(std::string_view label, const player::PreparedScore& score, double position,
                                PlayheadRule rule) {
    double beats = playhead_beats(score, position, rule);
    // Four beats make a bar, counted from 1; the 64-bit 1 keeps the sum from overflowing.
    std::uint64_t bar =
        base::saturating_cast<std::uint32_t>(std::floor(std::clamp(beats * 0.25, 0.0, 4294967295.0))) + 1ull;
    double loop_beats =
        score.ticks_per_beat == 0 ? 0.0 : static_cast<double>(score.length_ticks) / score.ticks_per_beat;
    // A started bar counts in full, so 3 beats are 1 bar.
    auto bars = base::saturating_cast<std::uint32_t>(std::ceil(loop_beats * 0.25));
    return fmt::format("{}    \u00B7    {:02}  /  {:02}", label, bar, bars);
}

}  // namespace tarvel::player_kit
