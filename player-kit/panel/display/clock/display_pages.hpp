#pragma once
// The paging arithmetic of the display panel and the position text of the status strip: sixteen
// beats a page, the page the playhead is on, the beat under a point of the grid, and "03  /  16".

#include <cstdint>
#include <string>
#include <string_view>

#include "player-kit/panel/display/clock/playhead.hpp"

namespace tarvel::player_kit {

inline constexpr std::uint16_t beats_per_page = 16;

// The beats [first, end) of one page.
struct PageBeats {
    std::uint16_t first = 0;
    std::uint16_t end = 0;
    bool operator==(const PageBeats&) const = default;
};

// (total − 1) / 16; 0 for an empty score.
[[nodiscard]] std::uint16_t last_page(std::uint16_t total_beats);
// Page p covers [16p, min(16p + 16, total)).
[[nodiscard]] PageBeats page_beats(std::uint16_t page, std::uint16_t total_beats);
// The page holding the playhead while playing: the position clamped to 0..65535 whole beats,
// wrapped modulo the beat count (or held at its last beat in a part scope), over 16.
[[nodiscard]] std::uint16_t playing_page(double position, std::uint16_t total_beats, PlayheadRule rule);
// The beat of a page under x: floor((x − left) / width × beats on page), kept on the page.
[[nodiscard]] std::uint16_t beat_at_x(float x, float left, float width, PageBeats page);

// The strip's position column: label, four spaces, "·", four spaces, the bar as two digits, two
// spaces, "/", two spaces and the bar count; the bar is read from the playhead under `rule`.
[[nodiscard]] std::string strip_position_text(std::string_view label, const player::PreparedScore& score,
                                              double position, PlayheadRule rule);

}  // namespace tarvel::player_kit
