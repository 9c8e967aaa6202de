/*
 * Each helper hands the painter one path with either a stroke or a fill, and leaves the other
 * argument empty. Lines and polylines stay open, while ellipses are closed.
 */
#include "player-kit/panel/record/strokes.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace tarvel::player_kit {

void paint_line(ui::Painter& p, ui::Vec2 from, ui::Vec2 to, float width, ui::Color32 colour) {
    std::array<ui::Vec2, 2> points{from, to};
    p.add_path(points, false, {}, {width, colour});
}

void paint_polyline(ui::Painter& p, std::initializer_list<ui::Vec2> points, float width, ui::Color32 colour) {
    std::vector<ui::Vec2> v(points);
    p.add_path(v, false, {}, {width, colour});
}

void paint_ellipse(ui::Painter& p, ui::Vec2 c, float rx, float ry, ui::Color32 colour, bool hollow, float outline) {
    std::array<ui::Vec2, ellipse_points> points;
    for (int i = 0; i < ellipse_points; ++i) {
        // Points step by about 12.9 degrees from the rightmost one. The last stops short of the
        // first, since the closed path joins them.
        float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / ellipse_points;
        points[i] = {c.x + rx * std::cos(a), c.y + ry * std::sin(a)};
    }
    if (hollow) p.add_path(points, true, {}, {outline, colour});
    else p.add_path(points, true, colour, {});
}

}  // namespace tarvel::player_kit
