/*
 * Draws and runs two controls of the player page: a pad that sets density and effort together, and
 * two sliders for balance and ring. Both work in one pass: lay out, take the pointer, then the
 * arrow keys, then a double click, and paint from the result, so the picture shows the new value
 * in the same frame. Values are kept in 0 to 1 and written straight into the working settings. The
 * action slot only receives a LiveEdit when a value differs from the one at the start of the
 * frame.
 */
#include "player-kit/panel/gesture/gesture_panels.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "olvan-kit/text/catalog.hpp"
#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/indicators/indicators.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/record/strokes.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "player-kit/panel/shared/section_title.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);
constexpr ui::Color32 amber = ui::rgb(0xFFB44B);

// Indexed by the numeric value of the part role, so the order matters. The four keys at the end of
// an entry are two left-right pairs: the first labels the balance slider, the second the ring
// slider.
constexpr PhrasingKeys keys_by_role[4] = {
    {"weight", "pianist", {"left", "right", "short", "sustain"}},
    {"attack", "placement", {"beat", "offbeat", "damp", "ring"}},
    {"sticks", "strike", {"skins", "cymbals", "heel", "wash"}},
    {"pick", "sweep", {"low", "high", "palm", "ring"}},
};

std::string_view text(const PlayerView& view, std::string_view key) { return olvan::catalog_text(view.catalog, key); }

// Colours hold their channels already multiplied by alpha, so a translucent white has all four
// values equal.
ui::Color32 white(std::uint8_t alpha) { return {alpha, alpha, alpha, alpha}; }
ui::Color32 black(std::uint8_t alpha) { return {0, 0, 0, alpha}; }

// Arrow keys move a focused value by the step; they never move the focus.
bool arrow_steps(ui::Region& region, ui::WidgetId id, std::initializer_list<std::pair<ui::Key, float*>> keys) {
    ui::Interaction& in = region.context().interaction();
    in.lock_arrows(id);
    bool any = false;
    // Shift is tried both ways because a key is consumed only together with its exact modifiers,
    // and the step differs: 0.05 plain, 0.01 with shift.
    for (bool shift : {false, true}) {
        float s = arrow_step(shift);
        for (auto [key, value] : keys) {
            bool up = key == ui::Key::arrow_right || key == ui::Key::arrow_up;
            // Several presses may wait in one frame; each is taken and moves the value one step.
            // From 0.98 a plain step up stops at 1.
            while (in.consume_key(key, {.shift = shift})) {
                *value = std::clamp(*value + (up ? s : -s), 0.0f, 1.0f);
                any = true;
            }
        }
    }
    // The result says that a key was taken, not that a value moved: a press at the end of the
    // range still counts. Callers compare the values themselves.
    if (any) in.cancel_focus_move();
    return any;
}

void paint_puck(ui::Painter& p, ui::Vec2 c, float g) {
    // Five discs with radii from g + 4 down to g overlap, so the shadow is darkest under the puck
    // and fades outward.
    for (int k = 0; k < 5; ++k) p.circle({c.x + 1, c.y + 2.7f}, g + 4 - static_cast<float>(k), black(0x2A), {});
    p.circle(c, g, ui::rgb(0x171B19), {});
    p.circle(c, g - 1, ui::rgb(0xA49170), {});
    for (int k = 0; k < 32; ++k) {
        float a = static_cast<float>(k) / 32.0f * 2.0f * std::numbers::pi_v<float>;
        // The ticks are lit from the left and slightly above: pointing right a tick gets 0.11,
        // pointing left 0.87. The lower limit of 0.1 keeps the ones facing away from vanishing.
        float shade = std::clamp(0.49f - 0.38f * std::cos(a) - 0.22f * std::sin(a), 0.1f, 1.0f);
        ui::Vec2 dir{std::cos(a), std::sin(a)};
        paint_line(p, c + dir * (g - 2.6f), c + dir * (g - 0.8f), 1.15f, olvan::scale_color(cream, shade));
    }
    ui::Vec2 cap{c.x - 0.4f, c.y - 1};
    p.circle(cap, g - 2.4f, ui::rgb(0xF9EDCF), {});
    p.circle(cap, g - 3, {}, {1.0f, ui::rgb(0xFFFFFF)});
    // Three discs with small offsets leave thin light and dark crescents, which make the middle of
    // the cap look hollow.
    p.circle({cap.x, cap.y + 0.7f}, 0.4f * g, ui::rgb(0xFFF9EA), {});
    p.circle(cap, 0.4f * g, ui::rgb(0xC0AD8A), {});
    p.circle({cap.x + 0.3f, cap.y + 0.8f}, 0.33f * g, ui::rgb(0xE2D0AE), {});
}

// Paints from the back forward: rim, face, rings, inner shadow, ticks, markers, and the puck last
// so that nothing covers it.
void paint_pad(ui::Painter& p, const GesturePad& pad, ui::Color32 face, ui::Vec2 puck) {
    ui::Rect r = pad.pad;
    p.rect({{r.min.x, r.min.y + 1.7f}, {r.max.x, r.max.y + 1.7f}}, 10.0f, white(0x9A), {});
    p.rect(r.shrink(-0.8f), 10.0f, ui::rgb(0x111717), {});
    p.rect(r.shrink(1.5f), 8.0f, face, {});
    ui::Vec2 c = r.center();
    float rx = r.width() / 2 - 5, ry = r.height() / 2 - 4;
    // Each ring is a light ellipse with a dark one 0.75 points above it, which makes it look
    // engraved.
    for (int j = 1; j <= 8; ++j) {
        float k = static_cast<float>(j) / 8.0f;
        paint_ellipse(p, {c.x, c.y + 0.75f}, k * rx, k * ry, white(0x26), true, 0.7f);
        paint_ellipse(p, c, k * rx, k * ry, black(0x3E), true, 0.8f);
    }
    // Alpha falls with each outline further in, so the pad's edge looks sunk. The corner radius
    // shrinks along with the inset.
    constexpr std::uint8_t shadow[] = {0x46, 0x39, 0x2C, 0x1F, 0x12};
    for (int i = 0; i < 5; ++i) {
        p.rect(r.shrink(2.0f + static_cast<float>(i)), 8.0f - static_cast<float>(i), {}, {1.1f, black(shadow[i])});
    }
    // Ticks are spaced over the puck's travel and not over the pad, so the puck's centre lines up
    // with tick k at the value k / 8.
    ui::Rect travel = pad.travel();
    for (int k = 0; k <= 8; ++k) {
        bool major = k % 4 == 0;
        float length = major ? 3.8f : 1.6f;
        ui::Color32 colour = olvan::scale_color(cream, major ? 0.8f : 0.38f);
        float x = travel.min.x + travel.width() * static_cast<float>(k) / 8.0f;
        paint_line(p, {x, r.min.y + 3}, {x, r.min.y + 3 + length}, 1.0f, colour);
        paint_line(p, {x, r.max.y - 3}, {x, r.max.y - 3 - length}, 1.0f, colour);
        // The left and right edges carry only the even ticks, five against nine along the top and
        // bottom.
        if (k % 2 != 0) continue;
        float y = travel.min.y + travel.height() * static_cast<float>(k) / 8.0f;
        paint_line(p, {r.min.x + 3, y}, {r.min.x + 3 + length, y}, 1.0f, colour);
        paint_line(p, {r.max.x - 3, y}, {r.max.x - 3 - length, y}, 1.0f, colour);
    }
    // Two small lamps on the bottom and left edges follow the puck, one for each value.
    p.circle({puck.x, r.max.y - 4}, 1.7f, ui::rgb(0xFFB445), {});
    p.circle({r.min.x + 4, puck.y}, 1.7f, ui::rgb(0xFFB445), {});
    paint_puck(p, puck, pad.puck);
}

}  // namespace

// The remainder keeps the index inside the table: a role value of 5 would read entry 1.
const PhrasingKeys& phrasing_keys(player::PartRole role) { return keys_by_role[static_cast<std::size_t>(role) % 4]; }

float arrow_step(bool shift) { return shift ? 0.01f : 0.05f; }

// Splits the panel into side columns for the labels and the pad between them. A column takes 18.5%
// of the width, held to 36 to 59, or more if the widest label needs it, but gives way so that the
// pad keeps 94 points. With 150 points of content and a 40-point label, the column wants 46 and
// gets (150 - 94) / 2 = 28. Content under 94 wide leaves no columns.
GesturePad gesture_pad(ui::Rect rect, float widest_label) {
    GesturePad g;
    g.content = {{rect.min.x + 11, rect.min.y + 38}, {rect.max.x - 11, rect.max.y - 9}};
    // Only the height decides this: a panel less than 160 points high is compact.
    g.compact = g.content.height() < 113.0f;
    float width = g.content.width();
    float s = std::max(std::clamp(0.185f * width, 36.0f, 59.0f), widest_label + 6.0f);
    float h = std::min(std::max(width - 94.0f, 0.0f) / 2.0f, s);
    float e = g.compact ? 18.0f : 22.0f;
    g.pad = {{g.content.min.x + h, g.content.min.y + e}, {g.content.max.x - h, g.content.max.y - e}};
    // The puck radius follows the pad height between limits: a height of 70 gives 11.9, under
    // about 47 it stays 8, and over about 82 it stays 14.
    g.puck = std::clamp(0.17f * g.pad.height(), 8.0f, 14.0f);
    return g;
}

// The inverse of the puck position computed when painting. Effort grows upward while y grows
// downward, hence the subtraction from the lower edge. A point outside the travel is held at the
// nearest edge; the travel must have a width and a height above zero.
std::array<float, 2> pad_values_at(const GesturePad& pad, ui::Vec2 point) {
    ui::Rect t = pad.travel();
    return {std::clamp((point.x - t.min.x) / t.width(), 0.0f, 1.0f),
            std::clamp((t.max.y - point.y) / t.height(), 0.0f, 1.0f)};
}

void show_gesture_panel(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                        ActionSlot& slot) {
    const PhrasingKeys& keys = phrasing_keys(view.role);
    std::string_view title = text(view, keys.pad_title);
    paint_panel_heading(region, {{rect.min.x + 11, rect.min.y + 7}, {rect.max.x - 11, rect.min.y + 33}}, title,
                        accent_colour(view), view.dark_mode);
    ui::Painter p = region.painter();
    ui::Color32 ink = view.dark_mode ? cream : ui::rgb(0x242923);
    std::string_view space = text(view, "space"), busy = text(view, "busy"), gentle = text(view, "gentle"),
                     strong = text(view, "strong");
    // The font size depends on compactness and the column width depends on the measured font.
    // Compactness ignores the label width, so a first layout with 0 answers it and the second one
    // below is final.
    float compact_size = gesture_pad(rect, 0).compact ? 11.5f : 12.5f;
    ui::FontChoice font{compact_size, ui::FontFamily::named(std::string(panel_look(view).label_family))};
    float widest = 0;
    for (std::string_view t : {space, busy, gentle, strong}) widest = std::max(widest, p.measure_text(font, t).x);
    GesturePad pad = gesture_pad(rect, widest);
    ui::Rect c = pad.content, r = pad.pad;
    // The bands fit inside the strips of 18 or 22 points above and below the pad, leaving 2 or 3
    // points free.
    float band = pad.compact ? 16.0f : 19.0f;
    olvan::paint_fitted_label(p, {{c.min.x + 2, c.min.y}, {r.min.x - 2, c.max.y}}, space, font, ink);
    olvan::paint_fitted_label(p, {{r.max.x + 2, c.min.y}, {c.max.x - 2, c.max.y}}, busy, font, ink);
    olvan::paint_fitted_label(p, {{r.min.x, c.min.y}, {r.max.x, c.min.y + band}}, strong, font, ink);
    olvan::paint_fitted_label(p, {{r.min.x, c.max.y - band}, {r.max.x, c.max.y}}, gentle, font, ink);

    ui::WidgetId id = region.id().with("touch");
    // The touch area includes the labels around the pad; a press there is clamped to the pad's
    // edge.
    ui::Response response = region.interact({{c.min.x, c.min.y + 1}, {c.max.x, c.max.y - 1}}, id,
                                            {.click = true, .drag = true, .focusable = true});
    float& density = working.settings.density;
    float& effort = working.settings.effort;
    const float before[2] = {density, effort};
    std::optional<ui::Vec2> pointer = region.context().interaction().pointer();
    // The click is tested as well so that the frame of the release still takes the pointer's
    // position.
    if (pointer && (response.pointer_down_on || response.primary_clicked || response.dragged)) {
        region.context().interaction().request_focus(id);
        auto [d, e] = pad_values_at(pad, *pointer);
        density = d;
        effort = e;
    }
    if (response.has_focus) {
        // Both keys of a pair point to the same value; arrow_steps takes the direction from the
        // key.
        arrow_steps(region, id,
                    {{ui::Key::arrow_left, &density},
                     {ui::Key::arrow_right, &density},
                     {ui::Key::arrow_down, &effort},
                     {ui::Key::arrow_up, &effort}});
    }
    // Comes after the pointer handling, because the double click has just written the pointer's
    // position and the preset has to replace it. Scene numbers above 2 read the third preset.
    if (response.double_clicked) {
        const player::ScenePreset& preset = view.profile.scenes[std::min<std::uint8_t>(working.settings.scene, 2)];
        density = preset.density;
        effort = preset.effort;
    }
    // Compares the net result of the frame, so pressing on the spot where the puck already stands
    // is no edit.
    response.changed = density != before[0] || effort != before[1];
    publish_description(region.context(), response, [&] {
        std::string label = std::string(title) + "   " + std::string(space) + " \u2194 " + std::string(busy) + "   " +
                            std::string(gentle) + " \u2194 " + std::string(strong);
        return ui::AccessNode{.role = ui::AccessRole::other, .label = std::move(label)};
    });
    ui::show_tooltip(region, response, text(view, "guidePad"));
    ui::Rect t = pad.travel();
    ui::Vec2 puck{t.min.x + density * t.width(), t.max.y - effort * t.height()};
    paint_pad(p, pad, panel_look(view).panel, puck);
    if (response.has_focus || response.hovered) {
        // The outline takes the accent colour while pressed and the ink colour when only hovered
        // or focused.
        p.rect(r.shrink(-1.0f), 10.0f, {}, {1.3f, response.pointer_down_on ? accent_colour(view) : ink});
    }
    if (response.hovered) {
        region.context().interaction().set_cursor(response.dragged ? ui::CursorIcon::grabbing : ui::CursorIcon::grab);
    }
    // The slot carries no values, only the news of an edit; the new values are already in the
    // working settings.
    if (response.changed) slot = action::LiveEdit{};
}

void show_phrasing_panel(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                         ActionSlot& slot) {
    const PhrasingKeys& keys = phrasing_keys(view.role);
    paint_panel_heading(region, {{rect.min.x + 11, rect.min.y + 7}, {rect.max.x - 11, rect.min.y + 33}},
                        text(view, keys.phrasing_title), accent_colour(view), view.dark_mode);
    ui::Painter p = region.painter();
    ui::Color32 ink = view.dark_mode ? cream : ui::rgb(0x25251E);
    ui::FontChoice font{12.5f, ui::FontFamily::named(std::string(panel_look(view).label_family))};
    // `value` points into the working settings, and `reset` is what a double click restores: 0.5
    // for balance, 1 for ring.
    struct Row {
        float* value;
        ui::Color32 lamp;
        float reset;
    };
    const Row rows[2] = {{&working.settings.shaping.balance, accent_colour(view), 0.5f},
                         {&working.settings.shaping.ring, amber, 1.0f}};
    // The two rows share equally what is left below the heading, less 7 points at the bottom.
    float top = rect.min.y + 36, t = (rect.max.y - 7 - top) / 2;
    // The track is inset by 28 points on each side, more than half the thumb's 21, so the thumb
    // stays inside the panel at both ends. A panel 300 wide has a 244-point track, and a pointer
    // 61 points along it gives 0.25.
    float f = rect.min.x + 28, g = rect.max.x - 28 - f;
    float m = (rect.width() - 21) / 2, centre = rect.center().x;
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        const Row& row = rows[i];
        // The lowest 20 points of a row belong to its labels; `l` is the middle of what remains
        // above them, where the track lies.
        float u = top + static_cast<float>(i) * t, v = u + t - 1, l = (u + 1 + v - 20) / 2;
        // The row number keeps the ids of the two sliders apart, and with them focus and dragging.
        ui::WidgetId id = region.id().with("phrasing").with_number(static_cast<std::uint64_t>(i));
        ui::Response r = region.interact({{rect.min.x + 14, u + 1}, {rect.max.x - 14, v}}, id,
                                         {.click = true, .drag = true, .focusable = true});
        float before = *row.value;
        std::optional<ui::Vec2> pointer = region.context().interaction().pointer();
        if (pointer && (r.pointer_down_on || r.primary_clicked || r.dragged)) {
            region.context().interaction().request_focus(id);
            *row.value = std::clamp((pointer->x - f) / g, 0.0f, 1.0f);
            // A click in the label strip jumps to the end on that side and replaces the track
            // position set just before. Exactly in the centre it goes to 0.
            if (r.primary_clicked && pointer->y >= v - 20) *row.value = pointer->x > centre ? 1.0f : 0.0f;
        }
        if (r.has_focus) arrow_steps(region, id, {{ui::Key::arrow_left, row.value}, {ui::Key::arrow_right, row.value}});
        // Runs last, so the reset also wins over the jump of a double click on a label.
        if (r.double_clicked) *row.value = row.reset;
        r.changed = *row.value != before;
        // Collects both rows, so a quiet second row does not hide an edit in the first.
        changed |= r.changed;
        std::string_view left = text(view, keys.rows[2 * i]), right = text(view, keys.rows[2 * i + 1]);
        publish_description(region.context(), r, [&] {
            return ui::AccessNode{
                .role = ui::AccessRole::slider, .label = joined_label(left, right), .number = *row.value};
        });
        if (r.hovered) region.context().interaction().set_cursor(ui::CursorIcon::resize_horizontal);

        // A pale strip set slightly lower shows under the dark slot as a lit lower edge.
        p.rect({{f - 4, l - 1.8f}, {f + g + 4, l + 4.2f}}, 3.0f, white(0x5A), {});
        p.rect({{f - 4.4f, l - 3.4f}, {f + g + 4.4f, l + 3.4f}}, 3.0f, ui::rgb(0x0A0D0E), {});
        for (int k = 0; k <= 24; ++k) {
            // Every sixth of the 25 ticks is long, marking 0, 0.25, 0.5, 0.75 and 1.
            bool major = k % 6 == 0;
            float x = f + g * static_cast<float>(k) / 24.0f, length = major ? 6.0f : 2.5f;
            ui::Color32 colour = olvan::scale_color(ink, major ? 0.9f : 0.57f);
            paint_line(p, {x, l - 6}, {x, l - 6 - length}, 1.0f, colour);
            paint_line(p, {x, l + 6}, {x, l + 6 + length}, 1.0f, colour);
        }
        // The thumb fills the height above the labels, but is never shorter than 22 points or
        // taller than 35.
        float x = f + *row.value * g, h = std::clamp((v - 20) - (u + 1), 22.0f, 35.0f);
        ui::Rect thumb{{x - 10.5f, l - h / 2}, {x + 10.5f, l + h / 2}};
        p.rect({{thumb.min.x + 1 - 2, thumb.min.y + 1 - 2}, {thumb.max.x + 1 + 2, thumb.max.y + 1 + 2}}, 3.0f,
               black(0x9D), {});
        const olvan::StripStop metal[] = {{0.0f, ui::rgb(0x202020)},  {0.14f, ui::rgb(0x918B7C)},
                                          {0.23f, ui::rgb(0xE1D7BF)}, {0.34f, ui::rgb(0x414241)},
                                          {0.65f, ui::rgb(0x282B2B)}, {0.75f, ui::rgb(0xD8D1BF)},
                                          {0.84f, ui::rgb(0x77726C)}, {1.0f, ui::rgb(0x151616)}};
        olvan::paint_gradient_strip(p, thumb, true, metal);
        olvan::paint_lamp_bar(p, {{x - 1.5f, l - (h - 4) / 2}, {x + 1.5f, l + (h - 4) / 2}}, row.lamp, true);
        // Focus shows as a white dot on the lamp bar, so it has to be painted after it.
        if (r.has_focus) p.circle({x, l}, 3.25f, ui::rgb(0xFFFFFF), {});
        olvan::paint_fitted_label(p, {{rect.min.x + 14, v - 20}, {rect.min.x + 7 + m, v}}, left, font, ink);
        olvan::paint_fitted_label(p, {{rect.min.x + 14 + m, v - 20}, {rect.min.x + 7 + 2 * m, v}}, right, font, ink);
    }
    // One action covers both sliders, since their values are already stored.
    if (changed) slot = action::LiveEdit{};
}

}  // namespace tarvel::player_kit
