/*
 * Turns the note events of one rhythm page into four string lines and numbered fret boxes. The
 * page's events are cut out by start tick, mapped to x and handed to the box layout, whose result
 * keeps their order, so box i belongs to event i. All checks that can refuse the page come before
 * the first shape is painted, which lets the caller draw something else in the same place after a
 * false. Lines go first and boxes over them.
 */
#include "player-kit/panel/tablature/tablature.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "player-kit/panel/tablature/detail/tablature_layout.hpp"

namespace tarvel::player_kit {
namespace {

using ui::Color32;

constexpr Color32 box_fill = ui::rgb(0xEEE4CC);
constexpr Color32 chord_fill = ui::rgb(0xF1DAB0);
constexpr Color32 sounding_fill = ui::rgb(0x9E321D);
constexpr Color32 fret_ink = ui::rgb(0x252B29);
constexpr Color32 soft_ink = ui::rgb(0x7D573B);
constexpr Color32 sounding_ink = ui::rgb(0xFFEFD0);

// The events whose start lies in [page start, page end), by bisection on the sorted starts.
std::span<const player::NoteEvent> page_events(const RhythmPage& page) {
    // Needs events sorted by start. A note begun before the page is left out even if it still
    // rings, and one starting exactly at the page's end belongs to the next page.
    const auto& events = page.score->events;
    auto by_start = [](const player::NoteEvent& e, std::uint64_t tick) { return e.start < tick; };
    const auto first = std::lower_bound(events.begin(), events.end(), page.page_start, by_start);
    const auto last = std::lower_bound(first, events.end(), page.page_end, by_start);
    return {first, last};
}

bool sounds_at(const player::NoteEvent& e, std::uint64_t tick) {
    // An early release shortens the note but cannot lengthen it; the end tick itself no longer
    // sounds.
    const std::uint64_t end = e.released_end ? std::min(e.end, *e.released_end) : e.end;
    return tick >= e.start && tick < end;
}

bool in_current_chord(const RhythmPage& page, const player::NoteEvent& e) {
    // Goes by where the note starts, so a note ringing over from the chord before does not count.
    // With no segment at the playhead nothing does.
    const player::Segment* chord = segment_at(*page.score, page.playhead);
    return chord && chord->start <= e.start && e.start < chord->end;
}

}  // namespace

bool show_tablature(const RhythmPage& page, ui::Painter& painter) {
    const float band_bottom = chord_band_bottom(page);
    const float floor = notation_floor(page);
    // Written as a negated >= so that a NaN height is refused too.
    if (!(floor - band_bottom >= tablature_min_height)) return false;
    const std::span<const player::NoteEvent> events = page_events(page);
    if (events.empty()) return false;

    const TablatureMetrics metrics = tablature_metrics(band_bottom, floor);
    const ui::FontChoice font{metrics.text_size, ui::FontFamily::monospace()};
    const float digit = painter.measure_text(font, "0").x;
    std::vector<TabNote> notes;
    notes.reserve(events.size());
    for (const player::NoteEvent& e : events) {
        // The 0 for a missing fret is never printed: `placed` is false then and the layout refuses
        // the whole page.
        notes.push_back({tick_to_x(page, e.start), e.fret.has_value(), e.voice, e.fret.value_or(0)});
    }
    const auto boxes = layout_fret_boxes(notes, page.rect.min.x, page.rect.max.x, digit);
    if (!boxes) return false;

    const Color32 line_colour = ui::with_opacity(ui::rgb(0x816949), 0.65f);
    for (int i = 0; i < tablature_strings; ++i) {
        // Lines on half points stay one device pixel sharp; the boxes keep the unrounded height.
        const float y = std::round(metrics.string_y(i)) + 0.5f;
        const ui::Vec2 points[] = {{page.rect.min.x + 3, y}, {page.rect.max.x - 3, y}};
        painter.add_path(points, false, {}, {0.75f, line_colour});
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        const player::NoteEvent& e = events[i];
        const FretBox& box = (*boxes)[i];
        const float y = metrics.string_y(e.voice);
        // The 0.4 keeps boxes on neighbouring strings apart.
        float height = metrics.string_spacing - 0.4f;
        float corner = 0.0f;
        Color32 fill = box_fill;
        Color32 ink = e.velocity < 55 ? soft_ink : fret_ink;
        if (page.playing && sounds_at(e, page.playhead)) {
            fill = sounding_fill;
            corner = 4.0f;
            // The lit box follows the text instead of the line spacing: at spacing 6.8 and text
            // 10.5 it is 11.2 high, an unlit one 6.4.
            height = metrics.text_size + 0.7f;
            ink = sounding_ink;
        } else if (page.playing && in_current_chord(page, e)) {
            fill = chord_fill;
        }
        painter.rect({{box.x - box.width / 2, y - height / 2}, {box.x + box.width / 2, y + height / 2}}, corner, fill,
                     {});
        const std::string digits = std::to_string(box.fret);
        const ui::Vec2 size = painter.measure_text(font, digits);
        painter.text({box.x - size.x / 2, y - size.y / 2}, font, digits, ink);
    }
    return true;
}

}  // namespace tarvel::player_kit
