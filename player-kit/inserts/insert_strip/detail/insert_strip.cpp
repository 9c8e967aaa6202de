/*
 * Draws three controls side by side, a knob, a well and a lever, from a read-only view and turns a
 * click on one of them into a command in the action slot. The drawing routine takes its columns
 * from the layout function, then handles each control in the same order: interact, publish the
 * accessible description, paint, write the command, set cursor and tooltip. Interaction has to
 * precede painting because hover, focus and press decide the colours. Nothing is remembered
 * between calls here: what is loaded, bypassed or being looked up is read from the view each time.
 */
#include "player-kit/inserts/insert_strip/insert_strip.hpp"

#include <algorithm>

#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/indicators/indicators.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Color32 hot_amber = ui::rgb(0xFFB44B);
constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);
constexpr ui::Color32 display_green = ui::rgb(0x7CF4BE);

ui::FontChoice proportional(float size) { return {size, ui::FontFamily::proportional()}; }

std::string_view text_of(const PlayerView& view, std::string_view key) {
    return olvan::catalog_text(view.catalog, key);
}

// The pointing hand while hovered and the control's tooltip.
void finish_control(const ui::Region& region, const ui::Response& response, std::string_view tooltip) {
    if (response.hovered) region.context().interaction().set_cursor(ui::CursorIcon::pointing_hand);
    ui::show_tooltip(region, response, tooltip);
}

}  // namespace

// The outer columns hang off the strip's edges and the well takes what is left, 12 points clear of
// each. For a rectangle from (100, 100) to (700, 280) the inner box is 122 to 678 by 106 to 274,
// so the knob column is 0.16 × 556 = 88.96 wide, the lever column is 0.86 of that, about 76.5, and
// the well runs from 222.96 to about 589.5.
InsertStripLayout insert_strip_layout(ui::Rect rect) {
    InsertStripLayout l;
    l.left = rect.min.x + 22;
    l.right = rect.max.x - 22;
    l.top = rect.min.y + 6;
    l.bottom = rect.max.y - 6;
    l.centre_y = (l.top + l.bottom) / 2;
    l.knob_width = std::clamp(0.16f * (l.right - l.left), 76.0f, 117.0f);
    l.knob_right = l.left + l.knob_width;
    l.lever_left = l.right - 0.86f * l.knob_width;
    // Held between 68 and 91: an inner height of 168 would give 100.8 and is cut to 91, half of it
    // on each side of the centre line.
    const float well_height = std::clamp(0.6f * (l.bottom - l.top), 68.0f, 91.0f);
    l.well = {{l.knob_right + 12, l.centre_y - well_height / 2}, {l.lever_left - 12, l.centre_y + well_height / 2}};
    return l;
}

WellText insert_well_text(const PlayerView& view, bool well_hot) {
    // Takes the place of an absent insert so the rules below need no null check. The returned
    // views must not point into this local, and they don't: with nothing set in it, both texts
    // come from the catalogue.
    const InsertStatusView none;
    const InsertStatusView& s = view.insert ? *view.insert : none;
    const bool active = s.loaded_name && !s.bypassed;
    WellText t{};
    t.header_colour = cream;
    // The header and the value are chosen by two separate chains in which the first match wins. A
    // failure without a waiting insert therefore keeps the "chooseVst" header and shows its reason
    // in the value line.
    if (well_hot) {
        t.header = text_of(view, s.lookup_running ? "vstFind" : "chooseVst");
        t.header_colour = hot_amber;
    } else if (s.lookup_running) {
        t.header = text_of(view, "vstFind");
    } else if (s.waiting_name) {
        // The status key, when there is one, gives the reason for the wait; "vstRelink" is the
        // fallback.
        t.header = text_of(view, s.status_key ? std::string_view(*s.status_key) : "vstRelink");
    } else if (s.loaded_name && s.bypassed) {
        t.header = text_of(view, "fxBypass");
    } else if (active) {
        t.header = text_of(view, "vstReady");
    } else {
        t.header = text_of(view, "chooseVst");
    }
    if (s.waiting_name) {
        t.value = *s.waiting_name;
    } else if (s.status_key) {
        t.value = text_of(view, *s.status_key);
    } else if (s.loaded_caption) {
        t.value = *s.loaded_caption;
    } else if (s.loaded_name) {
        t.value = *s.loaded_name;
    } else {
        t.value = text_of(view, "dry");
    }
    // Amber marks a value that is not playing as asked, either a waiting insert's name or a status
    // text.
    t.value_colour = s.waiting_name || s.status_key ? hot_amber : display_green;
    return t;
}

void paint_bypass_lever(ui::Painter& painter, ui::Vec2 centre, ui::Rect label, std::string_view text, bool points_up,
                        bool pressed, bool led_lit, bool hot) {
    olvan::paint_toggle_lever(painter, centre, points_up, pressed);
    olvan::paint_led(painter, {centre.x, centre.y - 29}, 3.6f, display_green, led_lit);
    olvan::paint_fitted_label(painter, label, text, proportional(12), hot ? hot_amber : cream);
}

void show_insert_strip(ui::Region& region, ui::Rect rect, const PlayerView& view, ActionSlot& slot) {
    ui::Context& context = region.context();
    ui::Painter painter = region.painter().with_clip(rect);
    const InsertStripLayout l = insert_strip_layout(rect);
    const bool lookup = view.insert && view.insert->lookup_running;
    const bool loaded = view.insert && view.insert->loaded_name;
    const bool bypassed = view.insert && view.insert->bypassed;
    const bool active = loaded && !bypassed;
    const ui::Sense sense = ui::Sense::clicks_and_focus();

    const ui::Response knob =
        region.interact({{l.left, l.top}, {l.knob_right, l.bottom}}, region.id().with("native-editor"), sense);
    publish_description(context, knob, [&] {
        return ui::AccessNode{
            .role = ui::AccessRole::button, .label = std::string(text_of(view, "openEffect")), .enabled = !lookup};
    });
    olvan::paint_knob(context, painter, {(l.left + l.knob_right) / 2, l.centre_y - 5}, 19, knob.pointer_down_on,
                      panel_look(view).cap);
    olvan::paint_fitted_label(painter, {{l.left, l.centre_y + 21.5f}, {l.knob_right, l.centre_y + 38.5f}},
                              text_of(view, "openEffect"), proportional(12),
                              knob.hovered || knob.has_focus ? hot_amber : cream);
    // Needs no loaded insert, only that no lookup is running, so a click on an empty strip still
    // sends the open request.
    if (knob.clicked && !lookup) slot = action::InsertCommand{0};
    finish_control(region, knob, text_of(view, "openEffect"));

    olvan::paint_recessed_well(painter, l.well, ui::rgb(0x0D1514));
    const ui::Response well = region.interact(l.well, region.id().with("vst-source"), sense);
    publish_description(context, well, [&] {
        return ui::AccessNode{
            .role = ui::AccessRole::button, .label = std::string(text_of(view, "chooseVst")), .enabled = !lookup};
    });
    // Asked for only after the well's interaction, since hover or keyboard focus switches the
    // header to its amber form.
    const WellText text = insert_well_text(view, well.hovered || well.has_focus);
    const float q = l.centre_y;
    olvan::paint_fitted_label(painter, {{l.well.min.x + 12, q - 23}, {l.well.max.x - 12, q - 7}}, text.header,
                              proportional(12), text.header_colour);
    olvan::paint_fitted_label(painter, {{l.well.min.x + 12, q - 5}, {l.well.max.x - 12, q + 25}}, text.value,
                              proportional(21), text.value_colour);
    if (well.clicked && !lookup) slot = action::InsertCommand{1};
    finish_control(region, well, text_of(view, "chooseVst"));

    const ui::Response lever =
        region.interact({{l.lever_left, l.top}, {l.right, l.bottom}}, region.id().with("vst-bypass"), sense);
    publish_description(context, lever, [&] {
        return ui::AccessNode{.role = ui::AccessRole::checkbox,
                              .label = std::string(text_of(view, "fxBypass")),
                              .enabled = loaded,
                              .selected = bypassed};
    });
    // The lever points up and its LED lights only for a loaded insert that is not bypassed; with
    // nothing loaded it points down and stays dark, but its label is lit only by bypass, hover or
    // focus.
    paint_bypass_lever(painter, {(l.lever_left + l.right) / 2, q}, {{l.lever_left, q + 24}, {l.right, q + 42}},
                       text_of(view, "fxBypass"), active, lever.pointer_down_on, active,
                       bypassed || lever.hovered || lever.has_focus);
    // Gated on a loaded insert and not on the lookup, unlike the knob and the well, because there
    // is nothing to bypass without one.
    if (lever.clicked && loaded) slot = action::InsertCommand{3};
    finish_control(region, lever, text_of(view, "fxBypass"));
}

}  // namespace tarvel::player_kit
