/*
 * Draws the chord chart pane anew on each call and turns Enter and button clicks into actions in
 * the shared slot. show_chords_editor snaps the pane, paints the screen and lets the note-detail
 * toggle take its part of the header. The rest of the header then holds the editable chart or, in
 * a part scope, read-only names. The display panel or a status text comes last. Typing changes
 * only working.chart_text; working.settings.chart is compared but not written, so applying is left
 * to whoever handles the action.
 */
#include "player-kit/panel/chords/chords_editor.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base-core/text.hpp"
#include "olvan-kit/text/catalog.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/display/panel/display_panel.hpp"
#include "player-kit/panel/record/strokes.hpp"
#include "player-kit/panel/rhythm/notation/note_detail.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "ui-toolkit/popup.hpp"
#include "ui-toolkit/text_field.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);
constexpr ui::Color32 orange = ui::rgb(0xFFB44B);
constexpr ui::Color32 green = ui::rgb(0x7CF4BE);
// The field cuts an insertion off at this limit instead of refusing all of it: with 2046
// characters present, typing "Gm7" adds "Gm".
constexpr std::size_t chart_limit = 2048;

std::string_view text(const PlayerView& view, std::string_view key) { return olvan::catalog_text(view.catalog, key); }

// Multiples of 1/32 are exact in binary floating point, so offsets added to the snapped edges pick
// up little rounding error. 10.02 becomes round(320.64) / 32 = 10.03125.
float to_32nds(float v) { return std::round(v * 32.0f) / 32.0f; }

ui::FontChoice proportional(float size) { return {size, ui::FontFamily::proportional()}; }

// A hover-only response for a rectangle the pointer may rest on.
void hover_text(ui::Region& region, ui::Rect rect, ui::WidgetId id, std::string_view text) {
    ui::show_tooltip(region, region.interact(rect, id, ui::Sense::hover()), text);
}

// Lays out title, field and button from left to right in h and returns whether the text counts as
// edited after this frame's input. The title gets 74 units, the well runs from 81 to 175 before
// the right edge, and the button fills the last 165, which leaves gaps of 7 and 10.
bool show_chart_header(ui::Region& region, ui::Rect h, const PlayerView& view, WorkingSettings& working,
                       ActionSlot& slot) {
    ui::Painter p = region.painter();
    olvan::paint_fitted_label(p, {h.min, {h.min.x + 74, h.max.y}}, text(view, "chords"), proportional(13), cream);
    ui::Rect well{{h.min.x + 81, h.min.y}, {h.max.x - 175, h.max.y}};
    p.rect(well, 2.0f, ui::rgb(0x090F0F), {});
    // The field needs its colour before it handles input, so a keystroke that makes the text
    // edited recolours it one frame later.
    bool edited = chart_text_edited(working);
    ui::Rect field{{well.min.x + 6, well.min.y + 1}, {well.max.x - 6, well.max.y - 1}};
    // Built from the string alone, not from region.id() as the button's is, so it does not change
    // with the pane's place in the region tree.
    ui::WidgetId field_id = ui::widget_id("zavo-chords");
    ui::TextFieldLook look;
    look.font = {16, ui::FontFamily::monospace()};
    look.text = edited ? orange : green;
    look.hint = text(view, "empty");
    look.max_characters = chart_limit;
    ui::TextFieldResponse typed = ui::show_text_field(region, field, field_id, working.chart_text, look);
    ui::Response field_response{
        .id = field_id, .rect = field, .hovered = typed.hovered, .has_focus = typed.editing, .changed = typed.changed};
    publish_description(region.context(), field_response, [&] {
        return ui::AccessNode{.role = ui::AccessRole::text_edit,
                              .text_value = working.chart_text,
                              .hint = std::string(text(view, "chords"))};
    });
    ui::show_tooltip(region, field_response, text(view, "hint"));

    // Asked again because show_text_field may just have changed chart_text. The button's label,
    // tooltip and action must all follow the same, current state.
    edited = chart_text_edited(working);
    ui::Rect button{{h.max.x - 165, h.min.y}, h.max};
    ui::Response r = region.interact(button, region.id().with("apply-or-range"), ui::Sense::clicks_and_focus());
    ApplyButtonLabel label = apply_button_label(working, view.catalog);
    publish_description(region.context(), r,
                        [&] { return ui::AccessNode{.role = ui::AccessRole::button, .label = label.text}; });
    ui::Color32 colour = label.orange ? orange : cream;
    olvan::paint_fitted_label(p, button, label.text, proportional(12.5f), colour);
    if (r.hovered || r.has_focus)
        paint_line(p, {button.min.x + 4, button.max.y - 1}, {button.max.x - 4, button.max.y - 1}, 1.0f, colour);
    if (r.hovered) region.context().interaction().set_cursor(ui::CursorIcon::pointing_hand);
    ui::show_tooltip(region, r, text(view, edited ? "hint" : "choose"));

    // Both conditions are needed: leaving the field by a click elsewhere keeps the typed text but
    // applies nothing. Enter applies even an unchanged chart and takes precedence over a button
    // click in the same frame.
    if (typed.lost_focus && typed.enter_pressed) {
        slot = action::ApplyChartText{};
    } else if (r.clicked) {
        // This order must match apply_button_label, or the button would do something other than it
        // says. A default RegionSelection clears the range, and it is sent even when none is
        // selected.
        if (edited) slot = action::ApplyChartText{};
        else slot = action::SelectRegion{RegionSelection{}};
    }
    return edited;
}

// The side labels take 28% of the width each and the well the middle 44%: 280, 440 and 280 of
// 1000. It receives neither the settings nor the slot, so it can change nothing.
void show_part_scope_header(ui::Region& region, ui::Rect h, const PlayerView& view) {
    ui::Painter p = region.painter();
    float a = h.min.x + 0.28f * h.width(), b = h.max.x - 0.28f * h.width();
    olvan::paint_fitted_label(p, {h.min, {a, h.max.y}}, text(view, "partScope"), proportional(13), cream);
    ui::Rect well{{a, h.min.y}, {b, h.max.y}};
    olvan::paint_recessed_well(p, well, ui::rgb(0x101716));
    olvan::paint_fitted_label(p, well.shrink(3), view.part_scope.edit_target, proportional(15), accent_colour(view));
    olvan::paint_fitted_label(p, {{b, h.min.y}, h.max}, view.part_scope.host_style, proportional(13), green);
    hover_text(region, well, region.id().with("edit-target"), view.part_scope.edit_target);
}

}  // namespace

// Only the typed text is trimmed, so the stored chart has to be free of outer white space for the
// two to match. "  G | C\n" equals a stored "G | C", while a difference inside the text counts as
// an edit.
bool chart_text_edited(const WorkingSettings& working) {
    return base::trim_unicode_whitespace(working.chart_text) != working.settings.chart;
}

// An edit wins over a selected range, so the range's label returns only once the text matches the
// chart again.
ApplyButtonLabel apply_button_label(const WorkingSettings& working, const olvan::TextCatalog& catalog) {
    if (chart_text_edited(working)) return {std::string(olvan::catalog_text(catalog, "apply")), true};
    if (working.region.is_selected()) {
        // Beats count from zero and end_beat is exclusive, so only the first needs the + 1:
        // first_beat 4 and end_beat 8 read as 5–8.
        return {fmt::format("{}   {}\u2013{}    \u00D7", olvan::catalog_text(catalog, "selection"),
                            working.region.first_beat + 1, working.region.end_beat),
                true};
    }
    return {std::string(olvan::catalog_text(catalog, "all")), false};
}

std::string_view chords_status_key(const PlayerView& view) {
    if (is_own_performance(view)) return view.status_key;
    return view.busy ? "thinking" : "silentPart";
}

// For the bass, heights up to 100 give 2, 108 gives 4, and 116 or more gives 6. The editor spends
// four insets on its height, so a bass pane 100 high keeps 63 for the body instead of 47.
float chords_screen_inset(player::PartRole role, float pane_height) {
    return role == player::PartRole::Bass ? std::clamp((pane_height - 92.0f) * 0.25f, 2.0f, 6.0f) : 6.0f;
}

void show_chords_editor(ui::Region& region, const PlayerView& view, WorkingSettings& working, ActionSlot& slot) {
    ui::Rect rect = region.rect();
    ui::Rect r{{to_32nds(rect.min.x), to_32nds(rect.min.y)}, {to_32nds(rect.max.x), to_32nds(rect.max.y)}};
    float d = chords_screen_inset(view.role, r.height());
    ui::Painter p = region.painter();
    olvan::paint_display_screen(p, {{r.min.x + 12, r.min.y + d}, {r.max.x - 12, r.max.y - d}}, accent_colour(view));
    // One inset lies outside the screen and a second inside it. A drum pane from 541 to 693 has
    // its header at 553 to 579 and its body at 582 to 681.
    ui::Rect header{{r.min.x + 23, r.min.y + 2 * d}, {r.max.x - 23, r.min.y + 2 * d + 26}};
    // Must come before the other header parts, since they may use only the rectangle it returns.
    ui::Rect h = show_note_detail_toggle(region, header, view);
    ui::Rect body{{r.min.x + 23, header.max.y + 3}, {r.max.x - 23, r.max.y - 2 * d}};
    bool own = is_own_performance(view);
    if (own) show_chart_header(region, h, view, working, slot);
    else show_part_scope_header(region, h, view);

    // The score alone decides this, so a part scope that has one shows the display panel too.
    if (view.score) {
        std::optional<player::Beats> selection;
        // The range belongs to the user's own performance and is ignored in a part scope. It stays
        // zero-based here, unlike in the button's label.
        if (own && working.region.is_selected())
            selection = player::Beats{working.region.first_beat, working.region.end_beat};
        show_display_panel(region, body, view, view.score, selection, slot);
        return;
    }
    olvan::paint_fitted_label(p, body, text(view, chords_status_key(view)), proportional(13), orange);
}

}  // namespace tarvel::player_kit
