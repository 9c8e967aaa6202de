/*
 * Places ticks and the chord band inside a page's rectangle, and finds the chord at a tick.
 */
#include "player-kit/panel/rhythm/page/rhythm_page.hpp"

#include <algorithm>

namespace tarvel::player_kit {

float tick_to_x(const RhythmPage& page, std::uint64_t tick) {
    // An empty page would divide by zero below, and std::clamp needs its lower bound not to exceed
    // the upper one.
    if (page.page_end <= page.page_start) return page.rect.min.x;
    std::uint64_t t = std::clamp(tick, page.page_start, page.page_end) - page.page_start;
    return page.rect.min.x +
           static_cast<float>(t) * page.rect.width() / static_cast<float>(page.page_end - page.page_start);
}

float chord_band_bottom(const RhythmPage& page) {
    float h = page.rect.height();
    bool bass = page.score && page.score->part == static_cast<std::uint8_t>(player::PartRole::Bass);
    return page.rect.min.y + (bass ? std::clamp(0.37f * h, 21.0f, 30.0f) : std::clamp(0.46f * h, 19.0f, 32.0f));
}

const player::Segment* segment_at(const player::PreparedScore& score, std::uint64_t tick) {
    // Finds the first segment starting after the tick and steps back one, so segments must be
    // sorted by start. The end is exclusive, and a tick in a gap gives null.
    auto it = std::upper_bound(score.segments.begin(), score.segments.end(), tick,
                               [](std::uint64_t t, const player::Segment& s) { return t < s.start; });
    if (it == score.segments.begin()) return nullptr;
    --it;
    return tick < it->end ? &*it : nullptr;
}

}  // namespace tarvel::player_kit
