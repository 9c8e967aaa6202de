/*
 * Draws the display panel and the status strip for one frame and reports user input as an action
 * in the caller's slot. show_display_panel picks the playhead rule, lets show_paging settle the
 * page and the remaining grid, and then describes that page in ticks for one of two note views.
 * The own performance gets beat selection, a part scope gets a click that locates. The page number
 * and the last seen selection stay in the context's temporary memory between frames, while the
 * selection itself comes from the caller each time.
 */
#include "player-kit/panel/display/panel/display_panel.hpp"

#include <algorithm>
#include <cmath>

#include "base-core/checked_math.hpp"
#include "olvan-kit/text/catalog.hpp"
#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/indicators/indicators.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/display/clock/display_pages.hpp"
#include "player-kit/panel/record/strokes.hpp"
#include "player-kit/panel/rhythm/notation/note_detail.hpp"
#include "player-kit/panel/rhythm/notation/rhythm_panel.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);
constexpr ui::Color32 orange = ui::rgb(0xFFB44B);
// The grid is inset by 24 on each side when arrows are shown, which leaves a gap of 2 beside each
// arrow.
constexpr float arrow_width = 22.0f;

// What the panel remembers of the selection, so an outside change (a restored document) can turn
// the page to it once.
struct LastSelection {
    // Empty means that no selection was seen. That differs from having no LastSelection in memory,
    // which means nothing has been compared yet.
    std::optional<player::Beats> beats;
};

std::string_view text(const PlayerView& view, std::string_view key) { return olvan::catalog_text(view.catalog, key); }

// The page shown this frame, with its arrows; the grid rectangle left for the beats.
struct Paging {
    PageBeats beats;
    // The full panel rectangle for a single page, otherwise the part between the arrows.
    ui::Rect grid;
};

// Settles the page in a fixed order: the remembered page, then the playhead or a changed
// selection, then an arrow click. The range is computed last, so a click already shows its page in
// the same frame.
Paging show_paging(ui::Region& region, ui::Rect rect, const PlayerView& view, const player::PreparedScore& score,
                   std::optional<player::Beats> selection, PlayheadRule rule) {
    std::uint16_t total = total_beats(score);
    if (total <= beats_per_page) return {page_beats(0, total), rect};
    ui::Memory& memory = region.context().memory();
    // The id contains the length in ticks, so scores of different lengths remember their pages
    // separately.
    ui::WidgetId page_id = region.id().with("roll").with_number(score.length_ticks);
    std::uint16_t last = last_page(total);
    // The clamp matters because the id does not hold the tick rate: 19200 ticks are 40 beats at
    // 480 but 20 beats at 960, where page 2 does not exist.
    auto page = std::min(memory.get_temp<std::uint16_t>(page_id).value_or(0), last);
    if (view.playing) {
        page = playing_page(view.position_beats, total, rule);
    } else if (!region.context().interaction().primary_down()) {
        // Reached only when stopped with the primary button up. A selection that changes during
        // playback or a drag is therefore compared afterwards, on the first frame that gets here.
        ui::WidgetId seen_id = page_id.with("last-selection");
        std::optional<LastSelection> seen = memory.get_temp<LastSelection>(seen_id);
        if (!seen || seen->beats != selection) {
            // Beats 34 to 36 turn to page 34 / 16 = 2. A cleared selection leaves the page alone
            // but is still recorded.
            if (selection) page = std::min<std::uint16_t>(selection->first / beats_per_page, last);
            // Recording the selection makes the turn happen once; otherwise every later frame
            // would undo the user's arrow clicks.
            memory.insert_temp(seen_id, LastSelection{selection});
        }
    }
    ui::Painter p = region.painter();
    for (int direction : {-1, 1}) {
        float left = direction < 0 ? rect.min.x : rect.max.x - arrow_width;
        ui::Rect arrow{{left, rect.min.y}, {left + arrow_width, rect.max.y}};
        bool exists = direction < 0 ? page > 0 : page < last;
        ui::Region column = region.child(arrow);
        column.set_enabled(exists && !view.playing);
        // The cast turns -1 into the largest 64-bit value, which is still distinct from 1, so the
        // two arrows have separate ids.
        ui::Response r = column.interact(arrow, page_id.with_number(static_cast<std::uint64_t>(direction)),
                                         ui::Sense::clicks_and_focus());
        publish_description(region.context(), r, [&] {
            return ui::AccessNode{.role = ui::AccessRole::button,
                                  .label = std::string(text(view, direction < 0 ? "previous" : "next")),
                                  .enabled = column.enabled()};
        });
        // An enabled arrow has a page to go to, so the sum stays within 0 and last.
        if (r.clicked && column.enabled()) page = static_cast<std::uint16_t>(page + direction);
        ui::Vec2 c = arrow.center();
        // The sign mirrors the chevron: its tip lies 4 to the left of the centre for the previous
        // page and 4 to the right for the next.
        float d = static_cast<float>(direction);
        ui::Color32 colour = column.enabled() ? cream : olvan::scale_color(ui::rgb(0x3B3730), 0x3D / 255.0f);
        paint_line(p, {c.x - 4 * d, c.y - 7}, {c.x + 4 * d, c.y}, 1.8f, colour);
        paint_line(p, {c.x - 4 * d, c.y + 7}, {c.x + 4 * d, c.y}, 1.8f, colour);
    }
    // Stored during playback too, so the panel stays on the playhead's page when playback stops.
    memory.insert_temp(page_id, page);
    return {page_beats(page, total), {{rect.min.x + 24, rect.min.y}, {rect.max.x - 24, rect.max.y}}};
}

// Accepts the beats in either order and includes both: 6 and 2 give {2, 7}, and the same beat
// twice gives a range of one.
player::Beats beats_between(std::uint16_t a, std::uint16_t b) {
    return {std::min(a, b), static_cast<std::uint16_t>(std::max(a, b) + 1)};
}

// Without beats it sends a default RegionSelection, which is how the panel clears the selection.
void select_range(ActionSlot& slot, std::optional<player::Beats> beats) {
    RegionSelection region;
    if (beats) region = {1, 0, beats->first, beats->end};
    slot = action::SelectRegion{region};
}

// Fills the slot on every frame of a drag, so the selection can follow the pointer before the
// button is released.
void show_beat_range(ui::Region& region, ui::Rect grid, const PlayerView& view, PageBeats page, ActionSlot& slot) {
    ui::Interaction& in = region.context().interaction();
    ui::Response r = region.interact(grid, region.id().with("beat-range"), ui::Sense::clicks_and_drags());
    publish_description(region.context(), r, [&] {
        return ui::AccessNode{.role = ui::AccessRole::other, .label = std::string(text(view, "choose"))};
    });
    ui::show_tooltip(region, r, text(view, "choose"));
    if (r.hovered) in.set_cursor(ui::CursorIcon::text);
    // Clearing returns at once, so a click reported in the same frame cannot replace it with a
    // one-beat range.
    if (r.secondary_clicked || r.double_clicked) {
        select_range(slot, std::nullopt);
        return;
    }
    std::optional<ui::Vec2> pointer = in.pointer();
    if (!pointer || !(r.clicked || r.dragged)) return;
    // A plain click uses the pointer for both ends and so picks one beat. beat_at_x keeps both
    // ends on the page, even when the drag leaves the grid.
    float anchor = r.dragged ? r.drag_origin.x : pointer->x;
    select_range(slot, beats_between(beat_at_x(anchor, grid.min.x, grid.width(), page),
                                     beat_at_x(pointer->x, grid.min.x, grid.width(), page)));
}

// The hover line and the click that asks the host to move its playhead (part scopes).
void show_locate_target(ui::Region& region, ui::Rect grid, const PlayerView& view, const RhythmPage& page,
                        ui::Painter& p, bool notes_view, ActionSlot& slot) {
    ui::Interaction& in = region.context().interaction();
    ui::Response r = region.interact(grid, region.id().with("locate-score"), ui::Sense::clicks_and_focus());
    publish_description(region.context(), r, [&] {
        return ui::AccessNode{.role = ui::AccessRole::button, .label = std::string(text(view, "jump"))};
    });
    ui::show_tooltip(region, r, text(view, "jump"));
    std::optional<ui::Vec2> pointer = in.pointer();
    if (!pointer) return;
    if (r.hovered) {
        ui::Color32 colour = notes_view ? olvan::scale_color(ui::rgb(0x928A77), 0x99 / 255.0f) : ui::rgb(0x933618);
        paint_line(p, {pointer->x, grid.min.y}, {pointer->x, grid.max.y}, 1.0f, colour);
    }
    if (r.clicked) {
        double f = std::clamp((pointer->x - grid.min.x) / grid.width(), 0.0f, 1.0f);
        // The span ends with the score, so a short last page is spread over the full width. For
        // page 1 of 40 beats at 480 ticks, a click in the middle gives 7680 + 3840 = 11520.
        double span = static_cast<double>(page.page_end - page.page_start);
        slot = action::Locate{page.page_start + base::saturating_cast<std::uint64_t>(span * f)};
    }
}

// Paints from back to front: segments, selection, beat lines, notes, playhead. It needs a score
// with a nonzero tick rate, which show_display_panel has checked.
void show_individual_notes(const RhythmPage& page, ui::Painter& p, ui::Color32 accent, bool own) {
    const player::PreparedScore& score = *page.score;
    const ui::Rect& r = page.rect;
    auto x = [&](std::uint64_t t) { return tick_to_x(page, t); };
    // The symbol band takes 38 percent of the height within 18 to 27, so a panel 100 high gets 27.
    float band = std::clamp(0.38f * r.height(), 18.0f, 27.0f), bottom = r.min.y + band;
    for (const player::Segment& s : score.segments) {
        if (s.end <= page.page_start || s.start >= page.page_end) continue;
        float x0 = x(s.start), x1 = x(s.end);
        // The current segment is lit even when stopped, whereas sounding notes and the playhead
        // line need playback.
        bool current = s.start <= page.playhead && page.playhead < s.end;
        if (current) {
            paint_line(p, {x0 + 1, bottom}, {x1 - 1, bottom}, 2.0f, accent);
            p.rect({{x0 + 1, r.min.y}, {x1 - 1, bottom}}, 1.0f, olvan::scale_color(accent, 0.09f), {});
        } else {
            paint_line(p, {x0 + 1, bottom}, {x1 - 1, bottom}, 1.0f, ui::rgb(0x566669));
        }
        olvan::paint_fitted_label(p, {{x0 + 1, r.min.y + 1}, {x1 - 1, bottom - 1}}, s.symbol,
                                  {16, ui::FontFamily::monospace()}, current ? accent : cream);
    }
    // Held in 64 bits so that the beat products below cannot overflow the int that two 16-bit
    // factors would be multiplied in.
    std::uint64_t tpb = score.ticks_per_beat;
    if (page.selection) {
        float a = x(page.selection->first * tpb), b = x(page.selection->end * tpb);
        if (a < b) {
            p.rect({{a, r.min.y}, {b, r.max.y}}, 0.0f, olvan::scale_color(orange, 0.155f), {});
            // Each tab is 8 wide and lies inside the range, against its own edge.
            for (auto [edge, tab] : {std::pair{a, a + 4}, std::pair{b, b - 4}}) {
                paint_line(p, {edge, r.min.y}, {edge, r.max.y}, 2.0f, orange);
                p.rect({{tab - 4, r.min.y}, {tab + 4, r.min.y + 4}}, 0.0f, orange, {});
            }
        }
    }
    // Beats are numbered from the start of the score, so every fourth line stays a bar line on
    // later pages. A part scope gets uniform lines.
    for (std::uint64_t t = page.page_start, beat = page.page_start / tpb; t < page.page_end; t += tpb, ++beat) {
        ui::Color32 colour = own && beat % 4 == 0 ? ui::rgb(0x5A6769) : ui::rgb(0x283537);
        paint_line(p, {x(t), bottom + 3}, {x(t), r.max.y - 2}, 1.0f, colour);
    }
    // The pitch range covers the whole score, not just this page, so a note keeps its height when
    // the page turns.
    std::uint8_t lowest = 127, highest = 0;
    for (const player::NoteEvent& e : score.events) {
        lowest = std::min(lowest, e.note);
        highest = std::max(highest, e.note);
    }
    // At least 1 is divided by, which covers a single pitch and a score without notes. With a
    // height of 100 and a band of 27, 63 remain, so a spread of 21 pitches puts them 3 apart.
    float scale = (r.max.y - 2 - (bottom + 3) - 5) / static_cast<float>(std::max(1, highest - lowest));
    for (const player::NoteEvent& e : score.events) {
        if (e.end <= page.page_start || e.start >= page.page_end) continue;
        // Ends 1 early so that repeated notes stay apart, but keeps a width of 2 so that very
        // short ones remain visible.
        float x0 = x(e.start), width = std::max(x(e.end) - x0 - 1, 2.0f);
        float y = bottom + 5.5f + static_cast<float>(highest - e.note) * scale;
        bool sounding = page.playing && page.playhead >= e.start && page.playhead < e.end;
        // Louder notes are brighter: velocity 127 scales by about 1.0, velocity 1 by about 0.43.
        ui::Color32 colour = olvan::scale_color(sounding ? orange : accent, e.velocity / 223.0f + 0.43f);
        p.rect({{x0, y - 1.8f}, {x0 + width, y + 1.8f}}, 1.0f, colour, {});
    }
    if (page.playing) paint_line(p, {x(page.playhead), r.min.y}, {x(page.playhead), r.max.y}, 1.75f, orange);
}

}  // namespace

void show_display_panel(ui::Region& region, ui::Rect rect, const PlayerView& view,
                        const std::shared_ptr<const player::PreparedScore>& score,
                        std::optional<player::Beats> selection, ActionSlot& slot) {
    // The tick rate is a divisor and the step of the beat-line loop further on, so zero must not
    // get past here.
    if (!score || score->ticks_per_beat == 0) return;
    bool own = is_own_performance(view);
    PlayheadRule rule = own ? PlayheadRule::wrap : PlayheadRule::cap;
    // Dropped before paging, so in a part scope a selection neither turns the page nor gets
    // painted.
    if (!own) selection.reset();
    Paging paging = show_paging(region, rect, view, *score, selection, rule);
    ui::Rect grid = paging.grid;
    if (own) show_beat_range(region, grid, view, paging.beats, slot);

    RhythmPage page{score,
                    grid,
                    std::uint64_t{paging.beats.first} * score->ticks_per_beat,
                    std::min(score->length_ticks, std::uint64_t{paging.beats.end} * score->ticks_per_beat),
                    playhead_tick(*score, view.position_beats, rule),
                    selection,
                    view.playing};
    // Also protects the unsigned subtraction in show_locate_target, which would otherwise wrap to
    // a huge span.
    if (page.page_end < page.page_start) return;  // a score shorter than the page start draws nothing
    ui::Painter p = region.painter().with_clip(grid);
    bool notes = note_detail_flag(region, view);
    if (notes) {
        // Runs before the notes are painted, so the hover line lies under them; in the rhythm view
        // it runs afterwards and lies on top.
        if (!own) show_locate_target(region, grid, view, page, p, true, slot);
        show_individual_notes(page, p, accent_colour(view), own);
    } else {
        show_rhythm_panel(page, p);
        if (!own) show_locate_target(region, grid, view, page, p, false, slot);
    }
}

// The four listed keys take precedence over busy, so "failed" keeps its colour while work is going
// on.
ui::Color32 status_lamp_colour(std::string_view key, bool busy) {
    if (key == "invalid" || key == "failed" || key == "unasked" || key == "device") return ui::rgb(0xFF886D);
    return busy ? orange : ui::rgb(0x7CF4BE);
}

// Returns the texts in column order: status, role, position. A part scope shows its own status
// whether or not there is a score.
std::array<std::string, 3> status_strip_texts(const PlayerView& view) {
    std::string position;
    if (!is_own_performance(view)) {
        position = view.part_scope.part_status;
    } else if (view.score) {
        // Wrap is fixed here because part scopes have already been handled above.
        position = strip_position_text(text(view, view.follow_host ? "host" : "session"), *view.score,
                                       view.position_beats, PlayheadRule::wrap);
    } else {
        position = text(view, "thinking");
    }
    return {std::string(text(view, view.status_key)), std::string(role_label(view)), std::move(position)};
}

void show_status_strip(ui::Region& region, ui::Rect rect, const PlayerView& view) {
    ui::Painter p = region.painter();
    const olvan::StripStop stops[] = {{0.0f, ui::rgb(0x111615)}, {1.0f, ui::rgb(0x202727)}};
    olvan::paint_gradient_strip(p, rect, false, stops);
    ui::Color32 lamp = status_lamp_colour(view.status_key, view.busy);
    float cy = rect.center().y;
    olvan::paint_led(p, {rect.min.x + 16, cy}, 4.0f, lamp, true);
    // The columns start at 28, past the lamp, and split what is left in three: a width of 354
    // gives 100 each, of which 2 are a gap.
    float c = (rect.width() - 54.0f) / 3.0f;
    auto column = [&](int k) {
        float left = rect.min.x + 28 + static_cast<float>(k) * c;
        return ui::Rect{{left, rect.min.y}, {left + c - 2, rect.max.y}};
    };
    ui::FontChoice font{12, ui::FontFamily::proportional()};
    std::array<std::string, 3> texts = status_strip_texts(view);
    // The status text shares the lamp's colour.
    for (int k = 0; k < 3; ++k) olvan::paint_fitted_label(p, column(k), texts[k], font, k == 0 ? lamp : cream);
}

}  // namespace tarvel::player_kit
