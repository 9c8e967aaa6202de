/*
 * Paints LEDs, lamp bars, a level meter and seven-segment characters by laying plain shapes over
 * each other, back to front, so the order of the draw calls decides what stays visible. The meter
 * turns its rectangle into a face and an arc, then maps the level to a fraction of that arc;
 * ticks, labels and needle share one mapping from fraction to angle. Characters go through a bit
 * table whose bit order matches the segment array. The painters draw nothing when their position
 * is not finite.
 */
#include "olvan-studio-kit/indicators/indicators.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/fonts/fitted_label.hpp"

namespace tarvel::olvan {
namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr Color32 white = ui::rgb(0xFFFFFF);
constexpr Color32 black = ui::rgb(0x000000);
// Colours carry premultiplied alpha, so white at a given opacity has the same value in all four
// channels.
Color32 white_at(std::uint8_t a) { return {a, a, a, a}; }
Color32 black_at(std::uint8_t a) { return {0, 0, 0, a}; }
bool finite(ui::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(ui::Rect r) { return finite(r.min) && finite(r.max); }

void line(ui::Painter& p, ui::Vec2 a, ui::Vec2 b, float width, Color32 color) {
    p.add_path(std::array{a, b}, false, {}, {width, color});
}

constexpr Color32 scale_ink = ui::rgb(0x392D24);
constexpr Color32 red_zone = ui::rgb(0xB33922);

// Segments a..g: centre and whether it runs across (a, d, g) or down.
struct Segment {
    float ox, oy;
    bool across;
};
constexpr std::array<Segment, 7> segments{{{0, -1, true},
                                           {0.5f, -0.5f, false},
                                           {0.5f, 0.5f, false},
                                           {0, 1, true},
                                           {-0.5f, 0.5f, false},
                                           {-0.5f, -0.5f, false},
                                           {0, 0, true}}};

// "+" to "9", in code order.
constexpr std::array<std::uint8_t, 15> segment_table{0b1000000,                           // +
                                                     0,         0b1000000, 0,         0,  // , - . /
                                                     0b0111111, 0b0000110, 0b1011011, 0b1001111, 0b1100110,
                                                     0b1101101, 0b1111101, 0b0000111, 0b1111111, 0b1101111};

}  // namespace

std::uint8_t seven_segment_bits(std::uint32_t code) {
    if (code < '+' || code > '9') return 0;
    return segment_table[code - '+'];
}

void paint_led(ui::Painter& p, ui::Vec2 c, float r, Color32 color, bool lit) {
    if (!finite(c) || !std::isfinite(r) || !(r > 0.0f)) return;
    p.circle({c.x, c.y + 0.75f}, r + 1.6f, white_at(0x50), {});
    p.circle(c, r + 1.3f, ui::rgb(0x141112), {});
    if (lit) {
        // Halos go from widest to narrowest, so their light builds up towards the lens; at radius
        // 5 they reach 18, 13, 8.85 and 6.
        for (auto [k1, k2] : {std::pair{3.6f, 0.05f}, {2.6f, 0.09f}, {1.77f, 0.27f}, {1.2f, 0.54f}}) {
            p.circle(c, k1 * r, scale_color(color, k2), {});
        }
        p.circle(c, r, color, {});
        p.circle({c.x - 0.09f * r, c.y - 0.14f * r}, 0.56f * r, lerp_color32(color, white, 0.78f), {});
    } else {
        p.circle(c, r, lerp_color32(ui::rgb(0x1B1819), color, 0.17f), {});
    }
    p.circle({c.x - 0.25f * r, c.y - 0.41f * r}, 0.24f * r, white_at(0x96), {});
}

void paint_lamp_bar(ui::Painter& p, ui::Rect rect, Color32 color, bool lit) {
    if (!finite(rect)) return;
    p.rect(rect.shrink(-1.0f), 0.0f, ui::rgb(0x101214), {});
    if (lit) {
        for (auto [g, k] : {std::pair{4.0f, 0.07f}, {2.0f, 0.17f}, {1.0f, 0.32f}})
            p.rect(rect.shrink(-g), 0.0f, scale_color(color, k), {});
        const StripStop glow[] = {{0.0f, lerp_color32(color, white, 0.67f)}, {1.0f, color}};
        paint_gradient_strip(p, rect, false, glow);
    } else {
        const StripStop dark[] = {{0.0f, ui::rgb(0x26282A)}, {1.0f, lerp_color32(color, black, 0.79f)}};
        paint_gradient_strip(p, rect, false, dark);
    }
}

// Example for 200 by 140: the face is 186 by 122, because the height limit uses the full width
// (0.61 × 200) and not the capped one. The chord is then about 147 and the arc about 25 high,
// giving a radius of about 121 and five labels.
VuGeometry vu_geometry(ui::Rect rect) {
    VuGeometry g;
    float w = std::min(rect.width(), 186.0f), h = std::min(rect.height(), 0.61f * rect.width());
    ui::Vec2 c = rect.center();
    g.face = {{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2}};
    g.chord = std::min(0.79f * w, 2.16f * h);
    float s = std::min(0.28f * h, 0.17f * g.chord);
    // Radius of the circle through both chord ends with rise s: chord² / 8s + s / 2. The floor of
    // 1 avoids dividing by zero on tiny faces.
    g.radius = g.chord * g.chord / (8.0f * std::max(s, 1.0f)) + s / 2.0f;
    g.centre = {c.x, g.face.min.y + 0.3f * h + g.radius};
    // On tiny faces that floor can leave the radius under half the chord, so the ratio is clamped
    // to what asin accepts.
    g.half_sweep = std::asin(std::clamp(g.chord / (2.0f * g.radius), 0.0f, 1.0f));
    g.labels = g.chord >= 77.0f ? 5 : g.chord >= 52.0f ? 3 : 0;
    return g;
}

float vu_needle_position(float level, bool lit) {
    // An unlit meter or a non-finite level takes −60 dB, which ends up clamped to the left stop.
    // The 0.00001 floor keeps zero and negative levels out of the logarithm.
    float db = lit && std::isfinite(level) ? 20.0f * std::log10(std::max(level, 0.00001f)) : -60.0f;
    // Two straight scales meet at −12 dB in the middle: the left half covers 24 dB, the right half
    // 12. A level of 0.5 is about −6 dB and lands near 0.75.
    float p = db < -12.0f ? (db + 36.0f) / 48.0f : db / 24.0f + 1.0f;
    return std::clamp(p, 0.0f, 1.0f);
}

void paint_vu_meter(ui::Painter& painter, ui::Rect rect, float level, bool lit) {
    if (!finite(rect) || !(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
    VuGeometry g = vu_geometry(rect);
    ui::Rect face = g.face;
    paint_recessed_well(painter, face, lit ? ui::rgb(0xFFEFC1) : ui::rgb(0xBDB299));
    const StripStop vertical[] = {{0.0f, black_at(0x4A)}, {0.28f, {}}, {0.73f, white_at(0x35)}, {1.0f, black_at(0x3E)}};
    const StripStop horizontal[] = {{0.0f, black_at(0x35)}, {0.14f, {}}, {0.86f, {}}, {1.0f, black_at(0x35)}};
    paint_gradient_strip(painter, face, false, vertical);
    paint_gradient_strip(painter, face, true, horizontal);
    ui::Painter p = painter.with_clip(face.shrink(1.0f));
    // Fraction 0 to 1 becomes an angle centred on straight up, which is −pi/2 because y grows
    // downwards.
    auto angle = [&](float t) { return (2.0f * t - 1.0f) * g.half_sweep - pi / 2.0f; };
    auto on_arc = [&](float a, float r) {
        return ui::Vec2{g.centre.x + r * std::cos(a), g.centre.y + r * std::sin(a)};
    };
    constexpr const char* labels[] = {"\u221236", "\u221224", "\u221212", "\u22126", "0"};
    // Steps of 1/24 of the sweep: major ticks fall on multiples of 6, and 18 is −6 dB, where the
    // red zone starts.
    for (int v = 0; v <= 24; ++v) {
        float a = angle(static_cast<float>(v) / 24.0f);
        Color32 color = v < 18 ? scale_ink : red_zone;
        bool major = v % 6 == 0;
        float length = major ? 5.6f : 2.9f;
        line(p, on_arc(a, g.radius), on_arc(a, g.radius - length), major ? 1.3f : 0.72f, color);
        if (v < 24)
            line(p, on_arc(a, g.radius), on_arc(angle(static_cast<float>(v + 1) / 24.0f), g.radius),
                 v < 18 ? 1.0f : 2.1f, color);
        bool shown = major && (g.labels == 5 || (g.labels == 3 && v % 12 == 0));
        if (shown) {
            ui::Vec2 at = on_arc(a, g.radius + 0.14f * face.height());
            paint_fitted_label(p, {{at.x - 9.5f, at.y - 6.0f}, {at.x + 9.5f, at.y + 6.0f}}, labels[v / 6],
                               {9.0f, ui::FontFamily::proportional()}, color);
        }
    }
    if (face.height() >= 47.0f && g.chord >= 77.0f) {
        ui::Vec2 c = face.center();
        paint_fitted_label(p, {{c.x - 18.5f, c.y + 4 - 6.5f}, {c.x + 18.5f, c.y + 4 + 6.5f}}, "dBFS",
                           {9.0f, ui::FontFamily::proportional()}, scale_ink);
    }
    float a = angle(vu_needle_position(level, lit));
    ui::Vec2 tip = on_arc(a, g.radius + 1.0f);
    // The needle starts at the face's bottom edge, not at the arc's centre, but its tip is placed
    // with on_arc and so lines up with the ticks.
    ui::Vec2 base{face.center().x, face.max.y};
    line(p, base, tip + ui::Vec2{2.0f, 1.6f}, 1.8f, black_at(0x3E));
    line(p, base, tip, 1.5f, red_zone);
    p.rect({{base.x - 0.2f * g.chord, base.y - 4}, {base.x + 0.2f * g.chord, base.y + 4}}, 2.0f, scale_ink, {});
    p.circle(base, 5.0f, ui::rgb(0x242323), {});
    p.circle({base.x - 0.6f, base.y - 2.4f}, 1.3f, ui::rgb(0xAD9980), {});
}

void paint_seven_segment(ui::Painter& p, ui::Vec2 at, float d, std::uint32_t code, Color32 color) {
    if (!finite(at) || !std::isfinite(d) || !(d > 0.0f)) return;
    // A code outside the table gives no bits, so all seven segments are still drawn, in their
    // faint unlit colour.
    std::uint8_t bits = seven_segment_bits(code);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        // Leans the character: the top segment moves right by 0.06 of the size, the bottom one
        // left by as much.
        ui::Vec2 c{at.x + (s.ox - 0.06f * s.oy) * d, at.y + s.oy * d};
        ui::Vec2 l = s.across ? ui::Vec2{d, 0} : ui::Vec2{-0.06f * d, d};
        ui::Vec2 n{0.08f * l.y, -0.08f * l.x};
        std::array<ui::Vec2, 6> hexagon{c - l * 0.46f, c - l * 0.38f + n, c + l * 0.38f + n,
                                        c + l * 0.46f, c + l * 0.38f - n, c - l * 0.38f - n};
        if (bits & (1u << i)) {
            line(p, c - l * 0.35f, c + l * 0.35f, 0.4f * d, scale_color(color, 0.13f));
            p.add_path(hexagon, true, color, {});
        } else {
            p.add_path(hexagon, true, scale_color(color, 0.09f), {});
        }
    }
    // The plus has the same table entry as the minus, the middle segment; this adds its upright.
    if (code == '+') line(p, {at.x, at.y - 0.46f * d}, {at.x, at.y + 0.46f * d}, 0.15f * d, color);
}

}  // namespace tarvel::olvan
