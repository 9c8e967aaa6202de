/*
 * Draws each control as a stack of shapes added back to front, so the order of the calls is the
 * picture. Knobs and dials both finish in the cap painter; a knob hands it a zero direction and
 * gets no pointer, while a dial hands it the angle of its value. Dial and fader place values
 * through the small geometry functions, which expect 0 to 1 and do not clamp. Nothing is kept
 * between calls, and the keyboard function returns a change that the caller has to apply.
 */
#include "olvan-studio-kit/controls/controls.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/indicators/indicators.hpp"

namespace tarvel::olvan {
namespace {

constexpr float pi = std::numbers::pi_v<float>;
Color32 black_at(std::uint8_t a) { return {0, 0, 0, a}; }
// Colours carry their alpha multiplied in, so white at alpha a holds a in all four channels, while
// black needs the alpha alone.
Color32 white_at(std::uint8_t a) { return {a, a, a, a}; }

bool finite(ui::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(ui::Rect r) { return finite(r.min) && finite(r.max); }

void line(ui::Painter& p, ui::Vec2 a, ui::Vec2 b, float width, Color32 color) {
    p.add_path(std::array{a, b}, false, {}, {width, color});
}

// Points along and across a cap's pointer.
struct PointerFrame {
    // u is the direction scaled to the cap's radius, so along and across are measured in radii and
    // 1.0 along is the cap's edge. With u = (0, -10), pointing up, at(0, 0.1) lies 1 to the left
    // of the centre.
    ui::Vec2 centre, u;
    ui::Vec2 at(float along, float across = 0.0f) const {
        return {centre.x + along * u.x + across * u.y, centre.y + along * u.y - across * u.x};
    }
};

void paint_pointer(ui::Painter& p, const PointerFrame& f, float radius, RackMaterial kind, Color32 pointer_color) {
    // A radius of 20 gives 2.6; the limits take over below a radius of about 13 and above about
    // 28. Kinds that pass a number of their own to line() ignore this width.
    float width = std::clamp(0.13f * radius, 1.7f, 3.6f);
    switch (kind) {
        case 0:
        case 1:
        case 8:
            line(p, f.at(0.28f), f.at(0.87f), width, ui::rgb(0xFFF5DB));
            break;
        case 3:
        case 4:
        case 5:
            line(p, f.at(0.28f), f.at(0.87f), width, ui::rgb(0x181616));
            break;
        case 7:
            line(p, f.at(0.12f), f.at(0.58f), width, ui::rgb(0x181616));
            line(p, f.at(0.65f), f.at(1.0f), 1.8f, ui::rgb(0xFFF8DE));
            break;
        case 2:
            // The tip at 1.12 reaches past the cap's edge, so this pointer needs a little room
            // outside the radius.
            p.add_path(std::array{f.at(0.48f, 0.16f), f.at(1.12f), f.at(0.48f, -0.16f)}, true, ui::rgb(0xFBEDCF),
                       {0.85f, ui::rgb(0x211C14)});
            line(p, f.at(0.1f), f.at(0.85f), 1.8f, ui::rgb(0x382E22));
            break;
        case 6:
            p.circle(f.at(0.61f), 0.119f * radius, ui::rgb(0x14171A), {});
            // The one place where pointer_color is used: a lamp set in the slightly larger dark
            // disc drawn just before it.
            p.circle(f.at(0.61f), 0.08f * radius, pointer_color, {});
            break;
        case 10:
            p.add_path(std::array{f.at(1.08f, -0.095f), f.at(1.08f, 0.095f), f.at(-0.5f, 0.32f), f.at(-1.07f, 0.26f),
                                  f.at(-1.07f, -0.26f), f.at(-0.5f, -0.32f)},
                       true, ui::rgb(0x171719), {1.0f, ui::rgb(0x070606)});
            line(p, f.at(0.98f, -0.07f), f.at(-0.58f, -0.27f), 1.4f, ui::rgb(0x545358));
            line(p, f.at(0.13f), f.at(1.02f), 2.5f, ui::rgb(0xFFEDD2));
            break;
        case 11:
        case 12:
        case 14: {
            Color32 c = kind == 14 ? ui::rgb(0x28262A) : ui::rgb(0xFFF3E0);
            line(p, f.at(0.44f), f.at(0.97f), std::max(0.15f * radius, 1.6f), c);
            p.circle(f.at(0.25f), 0.087f * radius, c, {});
            break;
        }
        case 13:
        case 15:
            line(p, f.at(-0.14f), f.at(0.66f), 1.8f, ui::rgb(0x2B130D));
            p.circle(f.at(0.8f), 0.11f * radius, ui::rgb(0x2B130D), {});
            break;
        default:
            break;  // kind 9 has no pointer
    }
}

}  // namespace

void paint_knob_cap(ui::Context& context, ui::Painter& p, ui::Vec2 c, float r, RackMaterial kind, ui::Vec2 direction,
                    Color32 pointer_color) {
    // Written as !(r > 0) beside the finite test because the texture scale below divides by the
    // diameter.
    if (!finite(c) || !std::isfinite(r) || !(r > 0.0f)) return;
    kind %= rack_material_count;
    struct Shadow {
        float dy, k;
        std::uint8_t alpha;
    };
    // Largest and faintest first: the discs overlap, so the shadow darkens towards the cap and
    // fades outwards.
    for (Shadow s : {Shadow{0.24f, 1.18f, 25}, {0.20f, 1.11f, 36}, {0.15f, 1.045f, 70}, {0.10f, 1.00f, 165}}) {
        p.circle({c.x + 0.055f * r, c.y + s.dy * r}, s.k * r, black_at(s.alpha), {});
    }
    p.circle({c.x, c.y + 0.09f * r}, 0.99f * r, ui::rgb(0x121111), {});
    auto print = rack_material(context, "cap", kind);
    // The scale grows as the cap shrinks: a radius of 17 asks for 4.0, a radius of 34 for 2.0.
    // When no texture comes back, the dark disc above stands in for the cap and the pointer is
    // still drawn.
    if (ui::TextureHandle texture = print_image_texture(*print, context, 136.0f / (2.0f * r))) {
        p.image(texture->id, {{c.x - r, c.y - r}, {c.x + r, c.y + r}}, {{0, 0}, {1, 1}}, {255, 255, 255, 255});
    }
    // Any length of direction will do, since it is normalised here. A zero or non-finite one ends
    // the drawing with a bare cap, which is what paint_knob relies on.
    float length = std::hypot(direction.x, direction.y);
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    paint_pointer(p, {c, {direction.x / length * r, direction.y / length * r}}, r, kind, pointer_color);
}

void paint_hex_nut(ui::Painter& p, ui::Vec2 c, float r) {
    if (!finite(c) || !std::isfinite(r)) return;
    std::array<ui::Vec2, 6> corners;
    for (int i = 0; i < 6; ++i) {
        // Corners sit at 30°, 90°, 150° and so on, which puts one at the very bottom and one at
        // the very top.
        float a = static_cast<float>(i) * pi / 3.0f + pi / 6.0f;
        corners[i] = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
    }
    p.add_path(corners, true, ui::rgb(0x262626), {1.0f, ui::rgb(0x0D0C0B)});
    constexpr std::uint32_t facets[6] = {0x575A61, 0xE2E3E4, 0x777983, 0xDFDCD4, 0xFEFBF8, 0x848793};
    for (int i = 0; i < 6; ++i)
        p.add_path(std::array{c, corners[i], corners[(i + 1) % 6]}, true, ui::rgb(facets[i]), {});
    // The flat sides are 0.866 r from the centre, so a disc of 0.78 r and its ring at 0.8 r leave
    // a rim of every facet visible.
    p.circle(c, 0.78f * r, ui::rgb(0x171718), {});
    p.circle(c, 0.8f * r, {}, {1.1f, ui::rgb(0xA09E96)});
}

void paint_knob(ui::Context& context, ui::Painter& p, ui::Vec2 c, float r, bool pressed, RackMaterial kind) {
    if (!finite(c) || !std::isfinite(r) || !(r > 0.0f)) return;
    // The knob is wider than its radius: for r = 10 this shadow ends 15.7 below the centre, so a
    // layout has to leave that room.
    p.circle({c.x + 1, c.y + 3}, 1.27f * r, black_at(0x50), {});
    p.circle(c, 1.21f * r, ui::rgb(0x292827), {});
    p.circle(c, 1.16f * r, {}, {1.4f, ui::rgb(0x918E89)});
    paint_hex_nut(p, c, r);
    p.circle(c, 0.63f * r, ui::rgb(0x52565A), {});
    const StripStop ring[] = {{0.0f, ui::rgb(0x434042)},
                              {0.19f, ui::rgb(0xD7D7D7)},
                              {0.41f, ui::rgb(0x525458)},
                              {0.88f, ui::rgb(0xF8F4F0)},
                              {1.0f, ui::rgb(0x121212)}};
    paint_gradient_strip(p, {{c.x - 0.615f * r, c.y - 0.365f * r}, {c.x + 0.615f * r, c.y + 0.365f * r}}, true, ring);
    float cap = kind == 3 ? 0.79f : kind == 7 ? 0.88f : 0.69f;
    // Pressing lowers the cap on the screen: with r = 20 it sits 4 above the centre when released
    // and 1 above when pressed.
    paint_knob_cap(context, p, {c.x, pressed ? c.y - 1.0f : c.y - 0.2f * r}, cap * r, kind, {}, {});
}

int dial_tick_count(RackMaterial kind, float diameter) {
    // Every count is odd, so the middle tick n / 2 falls exactly on 0.5: 10 of 20 steps, 5 of 10
    // or 4 of 8.
    if (kind == 3 || kind == 6) return 21;
    return diameter >= 34.0f ? 11 : 9;
}

float dial_angle(float value) { return (1.5f * value + 0.75f) * pi; }

void paint_dial(ui::Context& context, ui::Painter& p, ui::Rect rect, float diameter, float value, RackMaterial kind,
                Color32 ink, Color32 light, bool lit_ticks) {
    if (!finite(rect) || !std::isfinite(diameter) || !(diameter > 0.0f)) return;
    if (!std::isfinite(value)) value = 0.0f;
    ui::Vec2 c = rect.center();
    float g = diameter / 2.0f;
    int n = dial_tick_count(kind, diameter);
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(n - 1);
        float a = dial_angle(t);
        ui::Vec2 dir{std::cos(a), std::sin(a)};
        // The gap of 4.1 does not scale with the dial: a diameter of 30 puts the tick centres 19.1
        // from the middle.
        ui::Vec2 tick = c + dir * (g + 4.1f);
        bool major = i == 0 || i == n - 1 || i == n / 2;
        Color32 color = scale_color(ink, major ? 0.96f : 0.68f);
        if (kind == 1 || kind == 5 || kind == 8) {
            p.circle(tick, major ? 1.55f : 0.92f, color, {});
        } else if (kind == 6) {
            // The comparison includes equality: at 0.5 the ticks 0 to 10 of 21 are lit, and at 0
            // the first one still is.
            Color32 tick_color = lit_ticks && value >= t ? light : scale_color(ink, 0.35f);
            line(p, tick - dir * 1.5f, tick + dir * 1.5f, 1.85f, tick_color);
        } else {
            float half = major ? 2.3f : 1.25f;
            line(p, tick - dir * half, tick + dir * half, major ? 1.55f : 0.9f, color);
        }
    }
    // Ticks and pointer share dial_angle, so the pointer meets tick t when the value equals t.
    float v = dial_angle(value);
    paint_knob_cap(context, p, c, g, kind, {std::cos(v), std::sin(v)}, light);
}

float fader_cap_y(ui::Rect rect, float travel, float value) {
    float bottom = rect.center().y + travel / 2.0f, top = bottom - travel;
    // y grows downwards, so a larger value gives a smaller y. With the bottom at 280 and a travel
    // of 160, 0.25 gives 240.
    return bottom - value * (bottom - top);
}

void paint_fader(ui::Painter& p, ui::Rect rect, float travel, float value, bool lamp_cap, Color32 ink,
                 Color32 indicator, Color32 light) {
    if (!finite(rect) || !std::isfinite(travel)) return;
    if (!std::isfinite(value)) value = 0.0f;
    float m = rect.center().x, w = rect.width();
    float yb = rect.center().y + travel / 2.0f, yt = yb - travel;
    for (int i = 0; i <= 12; ++i) {
        float y = yb - static_cast<float>(i) * travel / 12.0f;
        bool major = i % 3 == 0;
        // Lengths follow the width up to 25 a side: at a width of 40 a major mark reaches 14.4 and
        // a minor one 10.8.
        float half = major ? std::min(0.36f * w, 25.0f) : std::min(0.27f * w, 25.0f);
        float opacity = i == 6 ? 0.85f : major ? 0.56f : 0.27f;
        line(p, {m - half, y}, {m + half, y}, 0.95f, scale_color(ink, opacity));
    }
    p.rect({{m - 3.5f, yt - 1}, {m + 3.5f, yb + 1}}, 0.0f, white_at(0x3A), {});
    p.rect({{m - 2.5f, yt}, {m + 2.5f, yb}}, 0.0f, ui::rgb(0x101214), {});
    float yc = fader_cap_y(rect, travel, value);
    // Half sizes, centred on the value's position, so at either end the cap overhangs the travel
    // by hh.
    float hw = lamp_cap ? 12.5f : 13.5f, hh = lamp_cap ? 6.5f : 10.5f;
    ui::Rect cap{{m - hw, yc - hh}, {m + hw, yc + hh}};
    p.rect({{m - hw, yc - hh + 1}, {m + hw + 2, yc + hh + 3}}, 1.0f, black_at(0x6E), {});
    p.rect(cap.shrink(-0.8f), 0.0f, ui::rgb(0x151619), {});
    if (lamp_cap) {
        const StripStop body[] = {{0.0f, ui::rgb(0x676F74)}, {1.0f, ui::rgb(0x262A30)}};
        paint_gradient_strip(p, cap, false, body);
        // The insets leave a bar of 19 by 3 inside the 25 by 13 cap. Only this branch uses light,
        // and only the other uses indicator.
        paint_lamp_bar(p, {{cap.min.x + 3, cap.min.y + 5}, {cap.max.x - 3, cap.max.y - 5}}, light, true);
    } else {
        const StripStop body[] = {{0.0f, ui::rgb(0xFAF5E8)},
                                  {0.36f, ui::rgb(0x9C9B98)},
                                  {0.75f, ui::rgb(0xE0DFDD)},
                                  {1.0f, ui::rgb(0x787578)}};
        paint_gradient_strip(p, cap, false, body);
        line(p, {cap.min.x, yc}, {cap.max.x, yc}, 2.0f, indicator);
    }
}

void paint_toggle_lever(ui::Painter& p, ui::Vec2 c, bool points_up, bool pressed) {
    if (!finite(c)) return;
    float l = pressed ? 8.5f : 12.0f, f = points_up ? -l : l;
    p.circle({c.x + 0.4f, c.y + 1.6f}, 10.2f, black_at(0x72), {});
    paint_hex_nut(p, c, 10.0f);
    p.circle(c, 5.7f, ui::rgb(0x161513), {});
    line(p, c, {c.x + 1, c.y + f + 2}, 7.0f, black_at(0x70));
    const StripStop body[] = {
        {0.0f, ui::rgb(0x615958)}, {0.36f, ui::rgb(0xFFFBF2)}, {0.62f, ui::rgb(0x9C9288)}, {1.0f, ui::rgb(0x302C2B)}};
    // f / 2 ± l / 2 keeps the top edge above the bottom one in both positions: up gives -12 to 0,
    // down gives 0 to 12, measured from the centre.
    paint_gradient_strip(p, {{c.x - 3.5f, c.y + f / 2 - l / 2}, {c.x + 3.5f, c.y + f / 2 + l / 2}}, true, body);
    p.circle({c.x, c.y + f}, 4.3f, ui::rgb(0x454344), {});
    p.circle({c.x - 0.5f, c.y + f - 0.8f}, 3.6f, ui::rgb(0xCDCFCD), {});
    p.circle({c.x - 1.0f, c.y + f - 2.0f}, 1.5f, ui::rgb(0xFFF9EF), {});
}

void paint_focus_marker(ui::Painter& p, ui::Rect rect, const ui::Response& response, Color32 color) {
    if (!finite(rect)) return;
    if (response.has_focus) {
        // Focus wins over hover. With the stroke drawn inwards, the frame covers 1.5 to 3.5 from
        // the edge and stays within the control.
        p.rect(rect.shrink(1.5f), 0.0f, {}, {2.0f, color}, ui::StrokeKind::inside);
    } else if (response.hovered) {
        ui::Vec2 corner{rect.min.x + 3, rect.max.y - 3};
        p.add_path(std::array{ui::Vec2{corner.x, corner.y - 6}, corner, ui::Vec2{corner.x + 6, corner.y}}, false, {},
                   {1.5f, scale_color(color, 0.75f)});
    }
}

float keyboard_value_delta(ui::Region& region, ui::WidgetId id) {
    ui::Interaction& in = region.context().interaction();
    // Focus is not tested here, so the caller must ask only for the focused control. The lock
    // comes before the modifier test and is therefore also set in frames that return 0.
    in.lock_arrows(id);
    ui::Modifiers held = in.modifiers();
    // Returning before any key is consumed leaves shortcuts such as Ctrl+Left in the input for
    // other code.
    if (held.alt || held.ctrl || held.super) return 0.0f;
    float s = held.shift ? 0.002f : 0.01f;
    ui::Modifiers m{.shift = held.shift};
    struct Step {
        ui::Key key;
        float delta;
    };
    // Shift makes only the arrows finer. Home and End return the whole range, so the caller must
    // clamp: 0.3 with Home becomes -0.7, meaning 0.
    const Step steps[] = {{ui::Key::arrow_up, s},    {ui::Key::arrow_right, s}, {ui::Key::arrow_down, -s},
                          {ui::Key::arrow_left, -s}, {ui::Key::page_up, 0.05f}, {ui::Key::page_down, -0.05f},
                          {ui::Key::home, -1.0f},    {ui::Key::end, 1.0f}};
    for (const Step& step : steps) {
        // The first match in table order ends the search; other keys pressed in the same frame
        // stay unconsumed.
        if (in.consume_key(step.key, m)) {
            in.cancel_focus_move();
            return step.delta;
        }
    }
    return 0.0f;
}

}  // namespace tarvel::olvan
