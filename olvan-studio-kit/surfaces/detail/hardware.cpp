/*
 * Paints panels, screens, wells and screws as stacks of flat shapes, thin lines and gradient
 * strips, where later layers cover or tint earlier ones. The panel shading and the display glass
 * share one mesh builder, which is also open to outside callers. Light is taken to come from
 * above: the panel is bright along its top edge, while the well and the screen catch light along
 * the bottom. Shapes with a non-finite position are skipped.
 */
#include "olvan-studio-kit/surfaces/hardware.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "olvan-kit/theme/colors.hpp"

namespace tarvel::olvan {
namespace {

constexpr Color32 white = ui::rgb(0xFFFFFF);
constexpr Color32 black = ui::rgb(0x000000);
Color32 white_at(std::uint8_t a) { return {a, a, a, a}; }
Color32 black_at(std::uint8_t a) { return {0, 0, 0, a}; }

bool finite(ui::Rect r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}

void line(ui::Painter& p, ui::Vec2 a, ui::Vec2 b, Color32 color) {
    p.add_path(std::array{a, b}, false, {}, {1.0f, color});
}

ui::Rect grown(ui::Rect r, float d) { return r.shrink(-d); }

}  // namespace

// Each stop adds a pair of vertices and each gap between stops two triangles, with the colours
// blended across them. Three stops give 6 vertices and 12 indices, so the result is 4. Stops are
// used in the order given, without sorting.
std::size_t paint_gradient_strip(ui::Painter& painter, ui::Rect rect, bool horizontal,
                                 std::span<const StripStop> stops) {
    if (!finite(rect) || stops.size() < 2) return 0;
    std::vector<ui::MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    for (const StripStop& s : stops) {
        auto i = static_cast<std::uint32_t>(vertices.size());
        if (horizontal) {
            float x = rect.min.x + s.position * rect.width();
            vertices.push_back({{x, rect.min.y}, s.color});
            vertices.push_back({{x, rect.max.y}, s.color});
        } else {
            float y = rect.min.y + s.position * rect.height();
            vertices.push_back({{rect.min.x, y}, s.color});
            vertices.push_back({{rect.max.x, y}, s.color});
        }
        // i is the first vertex of this stop's pair and i − 2 that of the previous one; the first
        // stop has none to join.
        if (i > 0) indices.insert(indices.end(), {i - 2, i - 1, i, i, i - 1, i + 1});
    }
    painter.mesh(vertices, indices);
    return indices.size() / 3;
}

void paint_hardware_panel(ui::Context& context, ui::Painter& painter, ui::Rect rect, Color32 base,
                          PanelSurface surface) {
    if (!finite(rect) || !(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
    // Clipping keeps the texture and the edge lines from spilling past the panel.
    ui::Painter p = painter.with_clip(rect);
    p.rect(rect, 0.0f, base, {});
    surface_material_texture(context, surface, p, rect);
    // Goes over the texture at 0.52 to 0.65 strength, so the grain still shows through.
    const StripStop shading[] = {{0.0f, scale_color(lerp_color32(base, white, 0.115f), 0.65f)},
                                 {0.18f, scale_color(base, 0.55f)},
                                 {0.8f, scale_color(base, 0.52f)},
                                 {1.0f, scale_color(lerp_color32(base, black, 0.3f), 0.53f)}};
    paint_gradient_strip(p, rect, false, shading);
    line(p, {rect.min.x, rect.min.y + 0.5f}, {rect.max.x, rect.min.y + 0.5f}, white_at(0x39));
    line(p, {rect.min.x, rect.max.y - 1.5f}, {rect.max.x, rect.max.y - 1.5f}, black_at(0x41));
    line(p, {rect.min.x, rect.max.y - 0.5f}, {rect.max.x, rect.max.y - 0.5f}, black_at(0xC5));
    line(p, {rect.min.x + 0.5f, rect.min.y}, {rect.min.x + 0.5f, rect.max.y}, white_at(0x16));
    line(p, {rect.max.x - 0.5f, rect.min.y}, {rect.max.x - 0.5f, rect.max.y}, black_at(0x50));
}

void paint_display_screen(ui::Painter& painter, ui::Rect rect, Color32 tint) {
    // The glass is inset by 2 on every side, so a side of 6 still leaves 2 of it.
    if (!finite(rect) || !(std::min(rect.width(), rect.height()) >= 6.0f)) return;
    ui::Painter p = painter.with_clip(rect);
    p.rect(rect, 2.0f, ui::rgb(0x050607), {});
    line(p, {rect.min.x + 2, rect.max.y - 0.5f}, {rect.max.x - 2, rect.max.y - 0.5f}, white_at(0x4B));
    p.rect(rect.shrink(1.5f), 1.0f, {}, {1.0f, white_at(0x13)}, ui::StrokeKind::inside);
    const StripStop glass[] = {{0.0f, lerp_color32(tint, black, 0.9f)},
                               {0.2f, lerp_color32(tint, black, 0.93f)},
                               {0.8f, lerp_color32(tint, black, 0.965f)},
                               {1.0f, lerp_color32(tint, black, 0.94f)}};
    paint_gradient_strip(p, rect.shrink(2.0f), false, glass);
    line(p, {rect.min.x + 2, rect.min.y + 3}, {rect.max.x - 2, rect.min.y + 3}, white_at(0x11));
}

void paint_screen_backing(ui::Painter& painter, ui::Rect rect) {
    if (!finite(rect)) return;
    painter.rect(rect, 4.0f, ui::rgb(0x0C111B), {});
    painter.rect(rect, 4.0f, {}, {1.0f, ui::rgb(0x303B4D)}, ui::StrokeKind::outside);
}

void paint_recessed_well(ui::Painter& painter, ui::Rect rect, Color32 fill) {
    if (!finite(rect)) return;
    // The light lip is the well's rectangle moved down 1.5 and grown by 1.8. The dark rim, grown
    // by 2, then hides all but a strip 1.3 high at the bottom: 1.5 + 1.8 − 2.
    ui::Rect lip = grown({{rect.min.x, rect.min.y + 1.5f}, {rect.max.x, rect.max.y + 1.5f}}, 1.8f);
    painter.rect(lip, 1.0f, white_at(0x64), {});
    painter.rect(grown(rect, 2.0f), 1.0f, ui::rgb(0x0D1013), {});
    painter.rect(rect, 0.0f, fill, {});
    painter.rect(rect, 0.0f, {}, {1.0f, black_at(0x92)}, ui::StrokeKind::inside);
}

void paint_screw(ui::Painter& painter, ui::Vec2 c, float a) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
    // A non-finite angle costs only the rotation; the screw is still drawn, with its cross
    // upright.
    if (!std::isfinite(a)) a = 0.0f;
    painter.circle({c.x, c.y + 0.8f}, 4.6f, ui::rgb(0x08090A), {});
    painter.circle(c, 4.0f, ui::rgb(0x737477), {});
    painter.circle({c.x - 0.4f, c.y - 0.65f}, 3.4f, ui::rgb(0xB7BABC), {});
    painter.circle({c.x, c.y + 0.7f}, 2.9f, ui::rgb(0x747575), {});
    // Two strokes at right angles, each reaching 2.45 from the centre, so the cross stays within
    // the head's radius of 4.
    for (float theta : {a, a + std::numbers::pi_v<float> / 2.0f}) {
        ui::Vec2 d{2.45f * std::cos(theta), 2.45f * std::sin(theta)};
        line(painter, c - d, c + d, ui::rgb(0x1C1F23));
    }
}

}  // namespace tarvel::olvan
