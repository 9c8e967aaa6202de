#pragma once
// The drawing vocabulary of the icon set: a canvas fitted into the caller's rectangle, and the
// primitives every icon is made of. Coordinates and lengths are grid units (0..20); the primitives
// map them to points. Straight lines are filled bars with round ends; strokes are 1.42 units wide
// and get round caps only when the colour is opaque.

#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "olvan-kit/icons/icon.hpp"
#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/painter.hpp"

namespace tarvel::olvan {

using ui::Vec2;

struct IconCanvas {
    ui::Painter* painter = nullptr;
    float origin_x = 0.0f;
    float origin_y = 0.0f;
    float stroke_width = 0.0f;  // 1.42 × unit
    ui::Color32 stroke_color;
    float unit = 0.0f;  // points per grid unit
    ui::Color32 fill_color;

    Vec2 map(Vec2 p) const { return {origin_x + p.x * unit, origin_y + p.y * unit}; }
};

// The square icon canvas centred in `rect`; none when its smaller side is not positive and finite.
std::optional<IconCanvas> fit_icon_canvas(ui::Painter& painter, ui::Rect rect, ui::Color32 color);

// Rounds the corners of a polyline or polygon with arcs of radius `corner` (grid units).
std::vector<Vec2> round_polyline_corners(std::span<const Vec2> points, float corner, bool closed);
// Strokes mapped points as an open path and adds the round caps.
void stroke_icon_path(IconCanvas& canvas, std::span<const Vec2> mapped);

using Points = std::initializer_list<Vec2>;

void stroke_icon_polyline(IconCanvas& canvas, std::span<const Vec2> points, float corner);
void stroke_icon_outline(IconCanvas& canvas, std::span<const Vec2> points, float corner);
void fill_icon_polygon(IconCanvas& canvas, std::span<const Vec2> points, float corner);
inline void stroke_icon_polyline(IconCanvas& c, Points p, float corner) {
    stroke_icon_polyline(c, std::span(p.begin(), p.size()), corner);
}
inline void stroke_icon_outline(IconCanvas& c, Points p, float corner) {
    stroke_icon_outline(c, std::span(p.begin(), p.size()), corner);
}
inline void fill_icon_polygon(IconCanvas& c, Points p, float corner) {
    fill_icon_polygon(c, std::span(p.begin(), p.size()), corner);
}

void fill_icon_bar(IconCanvas& canvas, float x1, float y1, float x2, float y2, float width);
void stroke_icon_arc(IconCanvas& canvas, float cx, float cy, float radius, float start, float end, int segments);
void stroke_icon_ellipse_arc(IconCanvas& canvas, float cx, float cy, float rx, float ry, float start, float end,
                             int segments);
void stroke_icon_ellipse(IconCanvas& canvas, float cx, float cy, float rx, float ry, int segments);
void stroke_icon_curve(IconCanvas& canvas, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                       float y3, int segments);
void fill_icon_box(IconCanvas& canvas, float x1, float y1, float x2, float y2, float corner);
void stroke_icon_frame(IconCanvas& canvas, float x1, float y1, float x2, float y2, float corner);
void stroke_icon_box(IconCanvas& canvas, float x1, float y1, float x2, float y2, float corner);
// A filled circle of at least 0.75 points radius, and a stroked circle.
void icon_dot(IconCanvas& canvas, float x, float y, float radius);
void icon_ring(IconCanvas& canvas, float x, float y, float radius);
// The outline of the three cloud icons above `baseline`; open leaves a gap at the bottom.
void icon_cloud_path(IconCanvas& canvas, float baseline, bool open);

// The ten family painters, asked in id order; each draws only the ids of its own range.
bool draw_arrow_icon(Icon icon, IconCanvas& canvas);
bool draw_layout_icon(Icon icon, IconCanvas& canvas);
bool draw_file_icon(Icon icon, IconCanvas& canvas);
bool draw_editing_icon(Icon icon, IconCanvas& canvas);
bool draw_media_icon(Icon icon, IconCanvas& canvas);
bool draw_status_icon(Icon icon, IconCanvas& canvas);
bool draw_device_icon(Icon icon, IconCanvas& canvas);
bool draw_chart_icon(Icon icon, IconCanvas& canvas);
bool draw_system_icon(Icon icon, IconCanvas& canvas);
bool draw_people_icon(Icon icon, IconCanvas& canvas);

}  // namespace tarvel::olvan
