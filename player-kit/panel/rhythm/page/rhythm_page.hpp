#pragma once
// One page of the prepared score as the lead-sheet view draws it: the score, the drawing rectangle,
// the page's tick range, the playhead and the selected beats, with the mapping from ticks to x and
// the chord band that every notation (drum staff, bass rhythm or tablature, strums, piano chords)
// draws below.

#include <cstdint>
#include <memory>
#include <optional>

#include "player-core/parts/score/prepared_score.hpp"
#include "ui-toolkit/geometry.hpp"

namespace tarvel::player_kit {

// Handed in by the display panel; everything is of the current frame.
struct RhythmPage {
    std::shared_ptr<const player::PreparedScore> score;  // never null, ticks per beat never 0
    ui::Rect rect{};
    std::uint64_t page_start = 0;  // first beat × ticks per beat
    std::uint64_t page_end = 0;    // min(length, end beat × ticks per beat); never before page_start
    std::uint64_t playhead = 0;    // the playhead tick, wrapped into the loop (capped in a part scope)
    std::optional<player::Beats> selection;
    bool playing = false;
};

// x = left + (clamp(tick, start, end) − start) × width / (end − start); the left edge for an empty page.
[[nodiscard]] float tick_to_x(const RhythmPage& page, std::uint64_t tick);

// The bottom B of the chord band: rect.top + clamp(0.46 × height, 19, 32), for a bass score
// clamp(0.37 × height, 21, 30).
[[nodiscard]] float chord_band_bottom(const RhythmPage& page);
// L: the line the notation stands on, rect.bottom − 2.
[[nodiscard]] inline float notation_floor(const RhythmPage& page) { return page.rect.max.y - 2.0f; }

// The segment of the chart holding a tick, or null.
[[nodiscard]] const player::Segment* segment_at(const player::PreparedScore& score, std::uint64_t tick);

}  // namespace tarvel::player_kit
