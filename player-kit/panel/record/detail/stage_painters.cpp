/*
 * Builds small lit shapes by stacking flat circles or strokes from back to front, so the order of
 * the paint calls decides what stays visible. Apart from the sparkle's fixed line width, sizes and
 * offsets are multiples of the given radius or width, so a shape keeps its proportions at any
 * size.
 */
#include "player-kit/panel/record/stage_painters.hpp"

#include <array>
#include <cmath>

#include "olvan-kit/theme/colors.hpp"
#include "player-kit/panel/record/strokes.hpp"

namespace tarvel::player_kit {

void paint_glow_dot(ui::Painter& p, ui::Vec2 c, float r, ui::Color32 colour) {
    struct Ring {
        float radius, strength;
    };
    // The rings run from the widest and faintest to the full-strength disc, because the solid one
    // must cover the halo. With r 10 the halo reaches 36 from the centre.
    constexpr Ring rings[] = {{3.6f, 0.05f}, {2.5f, 0.1f}, {1.65f, 0.15f}, {1.0f, 1.0f}};
    for (const Ring& ring : rings) p.circle(c, ring.radius * r, olvan::scale_color(colour, ring.strength), {});
    p.circle({c.x - 0.18f * r, c.y - 0.3f * r}, 0.44f * r, ui::rgb(0xFFFFFF), {});
}

void paint_stage_knob(ui::Painter& p, ui::Vec2 c, float r) {
    p.circle({c.x, c.y + 0.4f * r}, 1.1f * r, {0, 0, 0, 0xB4}, {});
    p.circle(c, r, ui::rgb(0xB8AC99), {});
    p.circle({c.x, c.y + 0.08f * r}, 0.84f * r, ui::rgb(0x494946), {});
    p.circle({c.x - 0.16f * r, c.y - 0.23f * r}, 0.64f * r, ui::rgb(0xE1DCCC), {});
    p.circle(c, 0.35f * r, ui::rgb(0x171818), {});
}

void paint_rod(ui::Painter& p, ui::Vec2 from, ui::Vec2 to, float width) {
    struct Stroke {
        float offset, width;
        std::uint32_t colour;
    };
    // Fractions of the rod's width: the first stroke is wider than the second, which leaves a dark
    // edge of 0.1 width on each side.
    constexpr Stroke strokes[] = {{0.0f, 1.2f, 0x141613},
                                  {0.0f, 1.0f, 0x777771},
                                  {0.29f, 0.26f, 0xE5E0D2},
                                  {-0.14f, 0.32f, 0x414647},
                                  {0.4f, 0.06f, 0xFFFBEC}};
    float dx = to.x - from.x, dy = to.y - from.y;
    float length = std::hypot(dx, dy);
    // A rod without length has no direction; its normal becomes zero here instead of a division by
    // zero.
    ui::Vec2 normal = length > 0.0f ? ui::Vec2{dy / length, -dx / length} : ui::Vec2{dy, -dx};
    for (const Stroke& s : strokes) {
        ui::Vec2 shift = normal * (s.offset * width);
        paint_line(p, from + shift, to + shift, s.width * width, ui::rgb(s.colour));
    }
}

void paint_sparkle(ui::Painter& p, ui::Vec2 c, float half_length, ui::Color32 colour) {
    paint_line(p, {c.x - half_length, c.y}, {c.x + half_length, c.y}, 1.0f, colour);
    paint_line(p, {c.x, c.y - half_length}, {c.x, c.y + half_length}, 1.0f, colour);
}

}  // namespace tarvel::player_kit
