/*
 * Lays out the six drum strips and runs their controls against the working settings in immediate
 * mode: a control reads its input, edits its channel in place and paints the result in the same
 * call. The controls share a Mixer, which bundles the frame's region, view, look, painter and
 * slot. Name buttons write an audition straight to the slot, while faders, dials and switches
 * touch just the channel. After the last strip, one comparison with a copy taken at the start
 * decides whether a live edit is published.
 */
#include "player-kit/panel/mixer/mixer_panel.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "olvan-kit/text/catalog.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/indicators/indicators.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/record/drag_delta.hpp"
#include "player-kit/panel/record/strokes.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);
constexpr ui::Color32 amber = ui::rgb(0xFFB44B);

// The note serves as MIDI pitch for the audition and as part of the widget ids of the name button
// and the switches, so notes must stay distinct between strips.
struct Strip {
    std::string_view key;
    std::uint8_t note;
};
// The kit channels in the mixer's order, with the drum each name button auditions.
constexpr Strip strips[player::kit_channel_count] = {{"bassDrum", 36}, {"snare", 38}, {"hats", 42},
                                                     {"toms", 45},     {"ride", 51},  {"crash", 49}};

// Drawing state for one call of show_mixer_panel. It holds references to that call's arguments and
// must not outlive it.
struct Mixer {
    ui::Region& region;
    const PlayerView& view;
    PanelLook look;
    ui::Painter painter;
    ActionSlot& slot;

    std::string_view text(std::string_view key) const { return olvan::catalog_text(view.catalog, key); }
    ui::FontChoice font(float size) const { return {size, ui::FontFamily::named(std::string(look.label_family))}; }
    ui::Interaction& input() const { return region.context().interaction(); }
    // Focus counts while the window is active, so an inactive window's controls take no keyboard
    // steps.
    bool focused(const ui::Response& r) const { return r.has_focus && input().window_state().active; }
};

// Draws the button that plays the strip's drum. It leaves the channel untouched, so pressing it
// does not count as a change of the mix.
void name_button(Mixer& m, const Strip& s, std::string_view label, float u, float v, float y0) {
    ui::Rect face{{u + 4, y0 + 6}, {v - 4, y0 + 29}};
    ui::Response r =
        m.region.interact(face, m.region.id().with("hit-channel").with_number(s.note), ui::Sense::clicks_and_focus());
    std::string described = joined_label(label, m.text("press"));
    publish_description(m.region.context(), r,
                        [&] { return ui::AccessNode{.role = ui::AccessRole::button, .label = described}; });
    ui::show_tooltip(m.region, r, m.text("press"));
    if (r.hovered) m.input().set_cursor(ui::CursorIcon::pointing_hand);
    bool lit = r.hovered || r.has_focus;
    // The shadow is the face moved down by one point, painted first so that the face covers all
    // but its lower edge.
    m.painter.rect({{u + 4, y0 + 7}, {v - 4, y0 + 30}}, 2.0f, {0, 0, 0, 0x78}, {});
    m.painter.rect(face, 1.0f, lit ? amber : ui::rgb(0xE0D3AD), {});
    olvan::paint_fitted_label(m.painter, {{u + 7, face.min.y}, {v - 7, face.max.y}}, label, m.font(13.5f),
                              ui::rgb(lit ? 0x2F140D : 0x30251C));
    if (r.clicked) m.slot = action::Audition{sync::AuditionNote{350, s.note, 0, 95, 0}};
}

// Edits and paints one level. The pointer is read against the painted track, not the larger touch
// area, so the cap's position and the value under the pointer follow the same scale.
void fader(Mixer& m, player::Channel& ch, std::string_view label, float u, float j, float y0, float y1) {
    // The touch area reaches 17 points further down than the track and takes in the level text.
    // Pointing there gives a position below the track's range, which clamps to −60.
    ui::Rect target{{u + 1, y0 + 34}, {j - 1, y1 - 6}};
    ui::Rect painted{{u + 1, y0 + 34}, {j - 1, y1 - 23}};
    float travel = (y1 - 23) - (y0 + 34) - 24, c = painted.center().y;
    // The id is built from the translated label, so the six channel names have to differ or two
    // faders would share focus and drag state.
    ui::WidgetId id = m.region.id().with("volume").with(label);
    ui::Response r = m.region.interact(target, id, {.click = true, .drag = true, .focusable = true});
    std::int8_t before = ch.db;
    std::optional<ui::Vec2> pointer = m.input().pointer();
    // Tested before the plain click so that a reset to 0 dB wins over the level under the pointer.
    if (r.double_clicked) {
        ch.db = 0;
    } else if ((r.clicked || r.dragged) && pointer) {
        ch.db = fader_db_at(c, travel, pointer->y);
        m.input().request_focus(id);
    }
    // Keyboard steps are added to whatever the pointer set above in this frame.
    if (m.focused(r)) ch.db = stepped_db(ch.db, olvan::keyboard_value_delta(m.region, id));
    // Compares values rather than gestures: a drag that stays within the same whole dB is not
    // reported as a change. Set before the description is published, which receives this response.
    r.changed = ch.db != before;
    std::string described = joined_label(label, m.text("gain"));
    publish_description(m.region.context(), r, [&] {
        return ui::AccessNode{.role = ui::AccessRole::slider, .label = described, .number = ch.db};
    });
    ui::show_tooltip(m.region, r, described);
    if (r.hovered) m.input().set_cursor(ui::CursorIcon::resize_vertical);
    // Maps −60..12 onto 0..1 for painting: 0 dB gives 60 / 72, about 0.83, and −60 gives 0.
    olvan::paint_fader(m.painter, painted, travel, static_cast<float>(ch.db + 60) / 72.0f, false, m.look.ink,
                       ui::rgb(ch.mute ? 0xBC351C : 0x242428), m.look.light);
    // Marks 0 dB: a third of the travel above the centre is (1/3 + 0.5) × 72 − 60 = 0, which ties
    // this line to the scale in fader_db_at.
    m.painter.circle({painted.center().x - 17, c - travel / 3}, 1.8f, amber, {});
    olvan::paint_fitted_label(m.painter, {{u + 1, y1 - 23}, {j - 1, y1 - 6}}, db_label(ch.db), m.font(11),
                              r.hovered || r.has_focus ? amber : cream);
}

// Edits and paints one pan. Unlike the fader it works with relative motion, so pressing the dial
// without moving leaves the value alone.
void pan_dial(Mixer& m, player::Channel& ch, std::string_view label, ui::Rect target) {
    ui::WidgetId id = m.region.id().with("pan").with(label);
    ui::Response r = m.region.interact(target, id, {.click = true, .drag = true, .focusable = true});
    std::int8_t before = ch.pan;
    ui::Vec2 delta = drag_delta(m.region, r, id);
    if (r.double_clicked) {
        ch.pan = 0;
    } else if (r.dragged) {
        // Right and up raise the pan, left and down lower it. The sum is rounded and clamped
        // before narrowing: at 90, ten points to the right give 103.5, rounded to 104 and held at
        // 100.
        ch.pan = static_cast<std::int8_t>(std::clamp(std::lround(ch.pan + 1.35f * (delta.x - delta.y)), -100l, 100l));
    }
    if (m.focused(r)) ch.pan = stepped_pan(ch.pan, olvan::keyboard_value_delta(m.region, id));
    r.changed = ch.pan != before;
    std::string described = joined_label(label, m.text("pan"));
    publish_description(m.region.context(), r, [&] {
        return ui::AccessNode{.role = ui::AccessRole::slider, .label = described, .number = ch.pan};
    });
    ui::show_tooltip(m.region, r, fmt::format("{}   {:+}", described, ch.pan));
    if (r.hovered) m.input().set_cursor(ui::CursorIcon::resize_horizontal);
    float d = std::clamp(std::min(target.height(), target.width()) - 17, 22.0f, 33.0f);
    // Pan −100..100 becomes 0..1, with the centre at 0.5.
    olvan::paint_dial(m.region.context(), m.painter, target, d, static_cast<float>(ch.pan) / 200.0f + 0.5f, 7,
                      m.look.ink, ui::rgb(0x7CF4BE), true);
    if (r.has_focus) m.painter.circle(target.center(), d / 2 + 1, {}, {1.0f, cream});
}

// Draws one solo or mute switch bound to the channel's flag. The letter separates the ids of the
// two switches that share a strip's note.
void switch_row(Mixer& m, bool& on, std::string_view label, std::uint8_t note, std::string_view letter,
                std::string_view key, ui::Color32 lit, ui::Rect row) {
    ui::Response r =
        m.region.interact(row, m.region.id().with_number(note).with(letter), ui::Sense::clicks_and_focus());
    // Flipped before the description and the lamp, so both show the new state in the frame of the
    // click.
    if (r.clicked) on = !on;
    std::string described = joined_label(label, m.text(key));
    publish_description(m.region.context(), r, [&] {
        return ui::AccessNode{.role = ui::AccessRole::checkbox, .label = described, .selected = on};
    });
    ui::show_tooltip(m.region, r, described);
    if (r.hovered) m.input().set_cursor(ui::CursorIcon::pointing_hand);
    float mid = (row.min.x + row.max.x) / 2;
    olvan::paint_fitted_label(m.painter, {row.min, {mid - 1, row.max.y}}, letter, m.font(12), on ? lit : cream);
    float radius = std::clamp(0.255f * row.height(), 5.5f, 7.6f);
    ui::Vec2 lamp{mid + 8, row.center().y};
    m.painter.circle(lamp, radius + 2, ui::rgb(0x171819), {});
    m.painter.circle(lamp, radius + 1, {}, {1.0f, r.hovered || r.has_focus ? cream : ui::rgb(0x908673)});
    olvan::paint_led(m.painter, lamp, radius - 0.7f, lit, on);
}

}  // namespace

std::int8_t fader_db_at(float centre_y, float travel, float pointer_y) {
    float db = std::round(((centre_y - pointer_y) / travel + 0.5f) * 72.0f - 60.0f);
    // A travel of zero with the pointer exactly on the centre divides 0 by 0. Clamping would pass
    // the NaN through and converting it to an integer is undefined, so it reads as the lowest
    // level.
    if (std::isnan(db)) return -60;
    return static_cast<std::int8_t>(std::clamp(db, -60.0f, 12.0f));
}

std::int8_t stepped_db(std::int8_t db, float delta) {
    // One step of 0.01 is 2 dB; a delta of 0.002 gives 0.4, which rounds to no change.
    int next = std::clamp(db + static_cast<int>(std::lround(200.0f * delta)), -128, 127);
    if (next < -59) return -60;
    return static_cast<std::int8_t>(std::min(next, 12));
}

std::int8_t stepped_pan(std::int8_t pan, float delta) {
    // Added as int and clamped before narrowing, since a sum such as 100 + 200 would not fit the
    // byte.
    return static_cast<std::int8_t>(std::clamp(pan + static_cast<int>(std::lround(200.0f * delta)), -100, 100));
}

std::string db_label(std::int8_t db) { return db <= -60 ? std::string("\u2212\u221E") : fmt::format("{:+} dB", db); }

void show_mixer_panel(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                      ActionSlot& slot) {
    Mixer m{region, view, panel_look(view), region.painter(), slot};
    auto& channels = working.settings.sound.kit.channels;
    // A copy, not a reference: the controls below write into channels directly.
    const auto before = channels;
    olvan::paint_hardware_panel(region.context(), m.painter, rect, ui::rgb(0x302E2E), 1);
    float x0 = rect.min.x, y0 = rect.min.y, y1 = rect.max.y;
    float pitch = (rect.width() - 12) / 6;
    for (std::size_t s = 0; s < player::kit_channel_count; ++s) {
        // A column is 6 points narrower than the pitch, which leaves room for the divider 3 points
        // left of the next one.
        float u = x0 + 9 + static_cast<float>(s) * pitch, v = u + pitch - 6;
        if (s >= 1) paint_line(m.painter, {u - 3, y0 + 6}, {u - 3, y1 - 6}, 1.0f, ui::rgb(0x333C4D));
        std::string_view label = m.text(strips[s].key);
        player::Channel& ch = channels[s];
        name_button(m, strips[s], label, u, v, y0);
        // Below the name button the fader takes the left 56.2% of the column. The rest is split at
        // h, with the pan dial in the upper 48% and the two switches under it.
        float g = y0 + 33, f = y1 - 5, j = u + 0.562f * (v - u), h = g + 0.48f * (f - g);
        fader(m, ch, label, u, j, y0, y1);
        pan_dial(m, ch, label, {{j, g}, {v, h}});
        float row = (f - (h + 1)) / 2;
        switch_row(m, ch.solo, label, strips[s].note, "S", "solo", amber, {{j, h + 1}, {v, h + 1 + row}});
        switch_row(m, ch.mute, label, strips[s].note, "M", "muteChannel", ui::rgb(0xFF6449),
                   {{j, h + 1 + row}, {v, f}});
    }
    // Runs after the strips, so this write replaces an audition made in the same frame. A click
    // that ends on the old values publishes nothing.
    if (channels != before) {
        working.settings.sound.bypass = false;
        slot = action::LiveEdit{};
    }
}

}  // namespace tarvel::player_kit
