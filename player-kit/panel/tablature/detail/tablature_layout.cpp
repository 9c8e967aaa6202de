/*
 * Computes box positions and line metrics from plain numbers. The layout needs its notes in start
 * order, because each pass carries one limit per string from note to note: the first pass stores a
 * left edge in each box, and the second reads that edge as a ceiling and replaces it with the
 * centre.
 */
#include "player-kit/panel/tablature/detail/tablature_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvel::player_kit {

float fret_box_width(std::uint8_t fret, float digit_width) {
    return (fret < 10 ? digit_width : 2.0f * digit_width) + 3.65f;
}

std::optional<std::vector<FretBox>> layout_fret_boxes(std::span<const TabNote> notes, float left, float right,
                                                      float digit_width) {
    std::vector<FretBox> boxes(notes.size());
    // Right to left: each box as far right as 6.25 points after its note, pushed left by the next one.
    std::array<float, tablature_strings> limit;
    limit.fill(right - 1.0f);
    for (std::size_t i = notes.size(); i-- > 0;) {
        const TabNote& note = notes[i];
        if (!note.placed || note.string >= tablature_strings) return std::nullopt;
        const float width = fret_box_width(note.fret, digit_width);
        const float latest = note.x + 6.25f;
        const float edge =
            std::isnan(latest) ? limit[note.string] - width : std::min(latest, limit[note.string] - width);
        if (edge < left || note.x > edge + width) return std::nullopt;
        boxes[i] = {edge, width, note.fret};
        limit[note.string] = edge;
    }
    // Left to right: 2 points after the note when the box before it leaves room.
    std::array<float, tablature_strings> floor;
    floor.fill(left + 1.0f);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        FretBox& box = boxes[i];
        const std::uint8_t s = notes[i].string;
        const float edge = std::max(floor[s], std::min(notes[i].x + 2.0f, box.x));
        // Fails when the box before, or the 1-point page margin, forces this one beyond its
        // ceiling; the 0.01 absorbs rounding.
        if (edge > box.x + 0.01f) return std::nullopt;
        box.x = edge + box.width / 2.0f;
        floor[s] = edge + box.width;
    }
    return boxes;
}

float TablatureMetrics::string_y(int string) const {
    // y grows downwards, so string 0 lies 1.5 spacings below the centre.
    return (1.5f - static_cast<float>(string)) * string_spacing + centre;
}

TablatureMetrics tablature_metrics(float chord_band_bottom, float notation_bottom) {
    const float height = notation_bottom - chord_band_bottom;
    TablatureMetrics m;
    // Three gaps share the height less 12: a height of 40 gives 9.33 and text of 11.98.
    m.string_spacing = std::clamp((height - 12.0f) / 3.0f, 6.8f, 13.0f);
    m.text_size = std::clamp(m.string_spacing + 2.65f, 10.5f, 13.5f);
    m.centre = (notation_bottom + chord_band_bottom) / 2.0f;
    return m;
}

}  // namespace tarvel::player_kit
