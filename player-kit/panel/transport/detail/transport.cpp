/*
 * Draws the transport strip and turns input on it into player actions: logo, play button, take
 * knob, take lever, tempo, indicators and output dial from left to right. One Transport bundle is
 * built per call and handed to each control function, which interacts first, then paints, and
 * reports through the shared action slot. Tempo and level are written straight into the working
 * settings, and their actions carry no value; play, new take and take selection only publish a
 * request. The geometry comes from transport_slots, which the tests use too.
 */
#include "player-kit/panel/transport/transport.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base-core/checked_math.hpp"
#include "olvan-kit/text/catalog.hpp"
#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/indicators/indicators.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/drawer/logo.hpp"
#include "player-kit/panel/indicators/indicators.hpp"
#include "player-kit/panel/record/drag_delta.hpp"
#include "player-kit/panel/record/strokes.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);
constexpr ui::Color32 amber = ui::rgb(0xFFB44B);
constexpr ui::Color32 mint = ui::rgb(0x7CF4BE);
constexpr ui::Color32 divider = ui::rgb(0x333C4D);

// What the control functions share during one show_transport call. It holds references to the
// caller's objects, so it must not be kept beyond that call. `cy` is the vertical centre of the
// strip, from which the controls measure their heights.
struct Transport {
    ui::Region& region;
    const PlayerView& view;
    WorkingSettings& working;
    ActionSlot& slot;
    PanelLook look;
    ui::Painter painter;
    float cy;

    std::string_view text(std::string_view key) const { return olvan::catalog_text(view.catalog, key); }
    ui::FontChoice font(float size) const { return {size, ui::FontFamily::named(std::string(look.label_family))}; }
    // Only the horizontal extent of the slot is used; the height of the text box comes from `top`
    // and `bottom`.
    void label(ui::Rect slot_rect, float top, float bottom, std::string_view t, float size, ui::Color32 colour) {
        olvan::paint_fitted_label(painter, {{slot_rect.min.x, top}, {slot_rect.max.x, bottom}}, t, font(size), colour);
    }
    ui::Response control(ui::Rect r, std::string_view key, ui::Sense sense) {
        // The id is the region's id extended by the key. The tests rebuild it to reach a control
        // by keyboard, so renaming a key breaks them.
        return region.interact(r, region.id().with(key), sense);
    }
    void tooltip(const ui::Response& r, std::string_view t) { ui::show_tooltip(region, r, t); }
    void button_description(const ui::Response& r, std::string_view label, bool enabled = true) {
        publish_description(region.context(), r, [&] {
            return ui::AccessNode{.role = ui::AccessRole::button, .label = std::string(label), .enabled = enabled};
        });
    }
};

// The clickable area of a button: 68 points high around cy whatever the slot's height, so the
// label under the button, down to cy + 34, reacts too.
ui::Rect band(ui::Rect slot, float cy) { return {{slot.min.x, cy - 34}, {slot.max.x, cy + 34}}; }

void show_play_button(Transport& t, ui::Rect slot) {
    ui::Response r = t.control(band(slot, t.cy), "start-stop", ui::Sense::clicks_and_focus());
    // The label names what a click will do, not the present state: "stop" while playing.
    std::string_view label = t.text(t.view.playing ? "stop" : "play");
    t.button_description(r, label);
    t.tooltip(r, label);
    ui::Painter& p = t.painter;
    ui::Vec2 c{slot.center().x, t.cy - 9.5f};
    ui::Color32 accent = t.view.playing ? amber : mint;
    p.circle({c.x, c.y + 2}, 25, {0, 0, 0, 0x92}, {});
    p.circle(c, 24, ui::rgb(0x121717), {});
    p.circle(c, 22.6f, {}, {1.25f, ui::rgb(0x889490)});
    // The ring has its full colour while playing or hovered and 46 percent of it otherwise.
    p.circle(c, 20.4f, {}, {2.6f, t.view.playing || r.hovered ? accent : olvan::scale_color(accent, 0.46f)});
    // A pressed cap sinks by 1.3 points. The face and the symbol are placed relative to it, so
    // they sink along.
    ui::Vec2 cap{c.x, c.y + (r.pointer_down_on ? 1.3f : 0.0f)};
    p.circle(cap, 18.5f, ui::rgb(0x151917), {});
    ui::Vec2 face{cap.x, cap.y - 0.95f};
    p.circle(face, 17, ui::rgb(t.view.playing ? 0x6C381D : 0x16524C), {});
    p.circle(face, 16.4f, {}, {1.0f, olvan::scale_color(ui::rgb(0x363636), 0x36 / 255.0f)});
    if (t.view.playing) {
        p.rect({{face.x - 7, face.y - 7}, {face.x + 7, face.y + 7}}, 1.0f, amber, {});
    } else {
        // The triangle reaches 5 points left and 9 right, which puts its centroid, (-5 + 9 - 5) /
        // 3, within a third of a point of the centre.
        std::array<ui::Vec2, 3> play{ui::Vec2{face.x - 5, face.y - 9}, ui::Vec2{face.x + 9, face.y},
                                     ui::Vec2{face.x - 5, face.y + 9}};
        p.add_path(play, true, mint, {});
    }
    t.label(slot, t.cy + 16, t.cy + 34, label, 12, cream);
    if (r.clicked) t.slot = action::TogglePlay{};
}

void show_take_knob(Transport& t, ui::Rect slot) {
    bool enabled = t.view.kind != ViewKind::part_scope_fixed;
    // Disabling acts on a child region, so the controls drawn later in the parent stay usable. The
    // id is still built from the parent, which keeps it the same in both states.
    ui::Region area = t.region.child(band(slot, t.cy));
    area.set_enabled(enabled);
    ui::Response r = area.interact(band(slot, t.cy), t.region.id().with("next-take"), ui::Sense::clicks_and_focus());
    std::string_view label = t.text("take");
    t.button_description(r, label, enabled);
    // Disabled controls are not hovered by the toolkit; the hover text stays all the same.
    ui::Response hover = r;
    // Only the copy is changed: `r.hovered` must stay as it is for the lamp below. The extra hover
    // area needs its own id because "next-take" has already been used in this frame.
    hover.hovered =
        enabled
            ? r.hovered
            : t.region.interact(band(slot, t.cy), t.region.id().with("next-take-hover"), ui::Sense::hover()).hovered;
    t.tooltip(hover, label);
    ui::Vec2 c{slot.center().x, t.cy - 9.5f};
    olvan::paint_knob(t.region.context(), t.painter, c, 19.5f, enabled && r.pointer_down_on, 9);
    // `busy` lights the lamp even while the knob is disabled; hovering does so only when it is
    // enabled.
    olvan::paint_led(t.painter, c, 4.6f, amber, (enabled && r.hovered) || t.view.busy);
    t.label(slot, t.cy + 16, t.cy + 34, label, 12,
            enabled ? cream : olvan::scale_color(ui::rgb(0x6E685A), 0x73 / 255.0f));
    if (enabled && r.clicked) t.slot = action::NewTake{};
}

// Shows which of two positions is current, A and B for an own performance or ensemble and solo
// otherwise, and asks for the other one on a click.
void show_take_lever(Transport& t, ui::Rect slot) {
    bool own = is_own_performance(t.view);
    // Only the lowest bit counts, so any stored value gives 0 (top) or 1 (bottom).
    std::uint8_t current = t.working.take_slot & 1;
    ui::Response r = t.control(band(slot, t.cy), "flip", ui::Sense::clicks_and_focus());
    std::string_view top = own ? std::string_view("A") : t.text("ensemble");
    std::string_view bottom = own ? std::string_view("B") : t.text("solo");
    std::string_view other = current == 0 ? bottom : top;
    t.button_description(r, own ? t.text("compare") : other);
    t.tooltip(r, own ? t.text("lever") : other);
    ui::Vec2 c{slot.center().x, t.cy};
    olvan::paint_toggle_lever(t.painter, c, current == 0, r.pointer_down_on);
    struct Row {
        float top, bottom;
        std::string_view text;
        bool current;
    };
    for (const Row& row :
         {Row{t.cy - 34, t.cy - 18, top, current == 0}, Row{t.cy + 18, t.cy + 34, bottom, current == 1}}) {
        t.label(slot, row.top, row.bottom, row.text, 12, row.current ? amber : cream);
        if (own) olvan::paint_led(t.painter, {c.x + 13, (row.top + row.bottom) / 2}, 2.6f, amber, row.current);
    }
    // `take_slot` is not written here; the lever moves once the working settings hold the new
    // slot. With 0 current, a click asks for 0 ^ 1 = 1.
    if (r.clicked) t.slot = action::SelectTake{static_cast<std::uint8_t>(current ^ 1)};
}

struct TempoDrag {
    float value;
};

// While a host tempo is followed, the well only displays it and the function returns early;
// otherwise the well can be dragged, double-clicked and stepped with the arrow keys.
void show_tempo(Transport& t, ui::Rect slot) {
    ui::Painter& p = t.painter;
    float width = std::min(slot.width() - 8, 94.0f);
    ui::Vec2 wc{slot.center().x, t.cy - 8.5f};
    ui::Rect well{{wc.x - width / 2, wc.y - 21}, {wc.x + width / 2, wc.y + 21}};
    olvan::paint_recessed_well(p, well, ui::rgb(0x16150F));
    std::uint16_t& bpm = t.working.settings.bpm;
    // The text is padded to at least three characters, so the loop can index 0 to 2. It is made
    // before input is handled, so an edit shows in the digits a frame later.
    std::string digits = tempo_digits(t.view, bpm);
    for (int i = 0; i < 3; ++i) {
        olvan::paint_seven_segment(p, {wc.x + static_cast<float>(i - 1) * 19, wc.y}, 13,
                                   static_cast<unsigned char>(digits[i]), amber);
    }
    // Both parts are needed: following without a known host tempo falls through to the normal
    // editable display. tempo_digits tests the same pair and must agree with this.
    bool follow = t.view.follow_host && t.view.host_tempo;
    if (follow) {
        t.label(slot, t.cy + 16, t.cy + 34, t.text("host"), 12, mint);
        olvan::paint_led(p, {well.min.x + 7, wc.y}, 2.0f, mint, true);
        if (!is_own_performance(t.view)) return;  // a host's timeline: shown, not switched from here
        ui::Response r = t.control(band(slot, t.cy), "linked-tempo", ui::Sense::clicks_and_focus());
        // The digits show whole beats; the exact value is given here, for example 123 in the well
        // and 123.40 in the tooltip.
        std::string described = fmt::format("{}   {:.2f} BPM", t.text("host"), *t.view.host_tempo);
        publish_description(t.region.context(), r, [&] {
            return ui::AccessNode{.role = ui::AccessRole::checkbox, .label = described, .selected = true};
        });
        t.tooltip(r, described);
        if (r.hovered) t.region.context().interaction().set_cursor(ui::CursorIcon::pointing_hand);
        if (r.clicked) t.slot = action::ToggleFollowHost{};
        return;
    }
    t.label(slot, t.cy + 16, t.cy + 34, t.text("tempo"), 12, cream);
    ui::WidgetId id = t.region.id().with("tempo");
    ui::Response r = t.region.interact(well, id, {.click = true, .drag = true, .focusable = true});
    publish_description(t.region.context(), r, [&] {
        return ui::AccessNode{.role = ui::AccessRole::drag_value, .label = fmt::format("{} {}", t.text("tempo"), bpm)};
    });
    t.tooltip(r, t.text("tempo"));
    ui::Memory& memory = t.region.context().memory();
    ui::WidgetId drag_id = id.with("bpm-drag");
    ui::Vec2 delta = drag_delta(t.region, r, id);
    // Stays empty without a gesture. A double click is tested first and wins over a drag.
    std::optional<std::uint16_t> next;
    if (r.double_clicked) {
        next = t.view.profile.default_bpm;
    } else if (r.dragged) {
        // A drag starts from the stored tempo and then goes on from the remembered fraction,
        // falling back to `bpm` if there is none.
        float v = r.drag_started
                      ? bpm
                      : memory.get_temp<TempoDrag>(drag_id).value_or(TempoDrag{static_cast<float>(bpm)}).value;
        // The clamped value is what gets remembered, so overshoot does not build up. From 215, 40
        // points up gives 220 and not 255, and 2 points back down give 218 at once.
        v = dragged_tempo(v, delta);
        memory.insert_temp(drag_id, TempoDrag{v});
        next = static_cast<std::uint16_t>(std::lround(v));
    }
    // A drag publishes only when the rounded tempo changes, so slow frames between two whole
    // values stay silent.
    if (next && *next != bpm) {
        bpm = *next;
        t.slot = action::LiveEdit{};
    }
    if (r.has_focus && t.region.context().interaction().window_state().active) {
        ui::Interaction& in = t.region.context().interaction();
        in.lock_arrows(id);
        for (auto [key, step] : {std::pair{ui::Key::arrow_up, 1}, std::pair{ui::Key::arrow_down, -1}}) {
            // The loop takes every press queued in this frame. Each one publishes, even when the
            // clamp leaves the tempo at 40 or 220.
            while (in.consume_key(key)) {
                bpm = static_cast<std::uint16_t>(std::clamp(bpm + step, 40, 220));
                t.slot = action::LiveEdit{};
            }
        }
    }
}

void show_output(Transport& t, ui::Rect slot) {
    // The target ends above the label, and its centre at cy - 10 is also the centre of the dial.
    ui::Rect target{{slot.min.x, t.cy - 33}, {slot.max.x, t.cy + 13}};
    ui::WidgetId id = t.region.id().with("gain");
    ui::Response r = t.region.interact(target, id, {.click = true, .drag = true, .focusable = true});
    float& level = t.working.level;
    float before = level;
    ui::Vec2 delta = drag_delta(t.region, r, id);
    if (r.double_clicked) {
        level = 0.85f;
    } else if (r.dragged) {
        // Right and up raise the level, and 135 points cover the full range: 27 points to the
        // right add 0.2. The level is itself a fraction, so no separate drag value is needed.
        level = std::clamp(level + (delta.x - delta.y) / 135.0f, 0.0f, 1.0f);
    }
    if (r.has_focus && t.region.context().interaction().window_state().active) {
        ui::Interaction& in = t.region.context().interaction();
        in.lock_arrows(id);
        while (in.consume_key(ui::Key::arrow_down)) level = std::clamp(level - 0.025f, 0.0f, 1.0f);
        while (in.consume_key(ui::Key::arrow_up)) level = std::clamp(level + 0.025f, 0.0f, 1.0f);
    }
    // Compared after all input, so a drag or key that stays at a limit, or a reset at 0.85,
    // publishes nothing.
    r.changed = level != before;
    publish_description(t.region.context(), r, [&] {
        return ui::AccessNode{.role = ui::AccessRole::slider, .label = std::string(t.text("gain")), .number = level};
    });
    t.tooltip(r, t.text("gain"));
    olvan::paint_dial(t.region.context(), t.painter, target, 38, level, t.look.cap, t.look.ink, t.look.light, true);
    ui::Vec2 c = target.center();
    for (int j = 0; j <= 16; ++j) {
        // The 17 dots run from the lower left (2.33 radians) clockwise over the top (j = 8, about
        // 4.71) to the lower right (7.1), since y grows downwards.
        float a = 2.33f + 4.77f * static_cast<float>(j) / 16.0f;
        ui::Color32 colour =
            level_dot_lit(j, t.view.meter, t.view.device_error) ? (j < 14 ? t.look.light : amber) : ui::rgb(0x142426);
        t.painter.circle({c.x + 25 * std::cos(a), c.y + 25 * std::sin(a)}, 1.35f, colour, {});
    }
    t.label(slot, t.cy + 15, t.cy + 31, t.text("gain"), 11.5f, cream);
    if (r.changed) t.slot = action::SetLevel{};
}

}  // namespace

// The logo takes the left 33.5 percent; the controls share what remains after a gap of 5 and a
// right margin of 8. For x from 14 to 1066, xs is 371.42 and k is 686.58, so the play slot ends
// near 476.5. The result is filled by position, so the order matters.
TransportSlots transport_slots(ui::Rect rect) {
    float w = rect.width();
    float xs = rect.min.x + 0.335f * w + 5.0f, k = rect.max.x - 8.0f - xs;
    auto slot = [&](float a, float b) { return ui::Rect{{xs + a * k, rect.min.y}, {xs + b * k, rect.max.y}}; };
    ui::Rect indicators = slot(0.648f, 0.847f);
    float cy = rect.center().y;
    indicators = {{indicators.min.x + 3, cy - 34 + 3}, {indicators.max.x - 3, cy + 34 - 3}};
    return {slot(0, 0.153f),      slot(0.153f, 0.31f), slot(0.31f, 0.426f),
            slot(0.438f, 0.628f), indicators,          slot(0.86f, 1)};
}

// Upward movement has a negative y, so a point up adds 1 and a point to the right adds 0.4: 106
// moved by {10, -5} gives 115.
float dragged_tempo(float value, ui::Vec2 delta) { return std::clamp(value - delta.y + 0.4f * delta.x, 40.0f, 220.0f); }

bool level_dot_lit(int j, float meter, bool device_error) {
    // The square root spreads out quiet levels: a meter of 0.25 gives 0.5 and lights dots 0 to 7,
    // but not 8, as the comparison is strict. Without the 0.0004 floor, dot 0 would light at any
    // level above zero.
    return meter > 0.0004f && !device_error && std::sqrt(meter) > static_cast<float>(j) / 16.0f;
}

std::string tempo_digits(const PlayerView& view, std::uint16_t bpm) {
    unsigned shown = bpm;
    // Rounded first and then limited to the 16-bit range, so an extreme host tempo does not wrap
    // around.
    if (view.follow_host && view.host_tempo) shown = base::saturating_cast<std::uint16_t>(std::round(*view.host_tempo));
    return fmt::format("{:>3}", shown);
}

void show_transport(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                    ActionSlot& slot) {
    Transport t{region, view, working, slot, panel_look(view), region.painter(), rect.center().y};
    // The panel is painted first because everything after it is drawn on top.
    olvan::paint_hardware_panel(region.context(), t.painter, rect, t.look.panel, 0);
    float w = rect.width(), split = rect.min.x + 0.335f * w;
    draw_logo(region, {{rect.min.x + 2, rect.min.y + 2}, {split - 2, rect.max.y - 2}}, view);
    paint_line(t.painter, {split, rect.min.y + 6}, {split, rect.max.y - 6}, 1.0f, divider);
    TransportSlots slots = transport_slots(rect);
    show_play_button(t, slots.play);
    show_take_knob(t, slots.take);
    show_take_lever(t, slots.lever);
    show_tempo(t, slots.tempo);
    show_indicators(region, slots.indicators, view);
    show_output(t, slots.output);
    // The same split, gap and margin as in transport_slots; change them together. The two lines
    // flank the tempo slot, which spans 0.438 to 0.628.
    float xs = split + 5.0f, k = rect.max.x - 8.0f - xs;
    for (float f : {0.425f, 0.637f}) {
        paint_line(t.painter, {xs + f * k, rect.min.y + 11}, {xs + f * k, rect.max.y - 11}, 1.0f, divider);
    }
}

}  // namespace tarvel::player_kit
