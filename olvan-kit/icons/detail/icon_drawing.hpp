#pragma once
// Shorthands the family painters draw with: the set's usual corner radii and line width, and the
// few parts several icons share (a page, a folder, a window frame, a tray, a strike-through).

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "olvan-kit/icons/detail/icon_canvas.hpp"

namespace tarvel::olvan::icon_drawing {

inline constexpr float pi = std::numbers::pi_v<float>;
inline constexpr float line_width = 1.42f;

inline void polyline(IconCanvas& c, Points p) { stroke_icon_polyline(c, p, 0.38f); }
inline void outline(IconCanvas& c, Points p) { stroke_icon_outline(c, p, 0.45f); }
inline void outline(IconCanvas& c, std::span<const Vec2> p) { stroke_icon_outline(c, p, 0.45f); }
inline void line(IconCanvas& c, float x1, float y1, float x2, float y2) {
    fill_icon_bar(c, x1, y1, x2, y2, line_width);
}

inline Vec2 on_circle(Vec2 centre, float radius, float angle) {
    return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}

// A shaft from `from` to `to` with a head `head` units back and aside.
inline void arrow(IconCanvas& c, Vec2 from, Vec2 to, float head = 4.0f) {
    line(c, from.x, from.y, to.x, to.y);
    Vec2 d = to - from;
    float len = std::hypot(d.x, d.y);
    Vec2 u = d * (1.0f / len), n{-u.y, u.x};
    Vec2 back = to - u * head;
    polyline(c, {back + n * head, to, back - n * head});
}

// The diagonal bar of the "struck through" icons.
inline void strike(IconCanvas& c) { line(c, 3.4f, 3.4f, 16.6f, 16.6f); }
inline void window(IconCanvas& c) { stroke_icon_frame(c, 3, 3.5f, 17, 16.5f, 2); }
inline void page(IconCanvas& c) {
    stroke_icon_outline(c, {{4.5, 2.8}, {11.8, 2.8}, {15.5, 6.5}, {15.5, 17.2}, {4.5, 17.2}}, 1.3f);
    stroke_icon_polyline(c, {{11.6, 3}, {11.6, 6.7}, {15.3, 6.7}}, 0.8f);
}
inline void folder(IconCanvas& c) {
    stroke_icon_outline(c, {{2.6, 15.8}, {2.6, 4.4}, {7.6, 4.4}, {9.4, 6.2}, {17.4, 6.2}, {17.4, 15.8}}, 1.2f);
}
inline void tray(IconCanvas& c) { stroke_icon_polyline(c, {{3.5, 13}, {3.5, 16.5}, {16.5, 16.5}, {16.5, 13}}, 0.8f); }
inline void clipboard(IconCanvas& c) {
    stroke_icon_frame(c, 4, 4.5f, 16, 17.2f, 1.8f);
    stroke_icon_box(c, 7.5f, 2.8f, 12.5f, 6, 1);
}
// Four text lines at fixed heights, each from x1 to x2.
inline void text_lines(IconCanvas& c, std::initializer_list<Vec2> spans) {
    const float ys[] = {5, 8.3f, 11.7f, 15};
    int i = 0;
    for (Vec2 s : spans) {
        line(c, s.x, ys[i], s.y, ys[i]);
        ++i;
    }
}
// A speaker body, shared by the volume icons.
inline void speaker(IconCanvas& c) { outline(c, {{3.5, 8}, {6.8, 8}, {11, 4.5}, {11, 15.5}, {6.8, 12}, {3.5, 12}}); }
inline void ring_sign(IconCanvas& c) { icon_ring(c, 10, 10, 7.2f); }
inline void shield(IconCanvas& c) {
    stroke_icon_outline(
        c, {{10, 2.8}, {16.2, 5}, {16, 10.5}, {13.5, 14.5}, {10, 17.2}, {6.5, 14.5}, {4, 10.5}, {3.8, 5}}, 0.8f);
}
inline void mic(IconCanvas& c) {
    stroke_icon_box(c, 7.2f, 2.8f, 12.8f, 12, 2.8f);
    stroke_icon_arc(c, 10, 9, 5.2f, 0, pi, 10);
    line(c, 10, 14.2f, 10, 17);
    line(c, 7, 17, 13, 17);
}
inline void bell(IconCanvas& c) {
    stroke_icon_outline(c,
                        {{10, 3},
                         {13.5, 4.6},
                         {14.5, 8.5},
                         {14.8, 12.5},
                         {16.5, 14.5},
                         {3.5, 14.5},
                         {5.2, 12.5},
                         {5.5, 8.5},
                         {6.5, 4.6}},
                        1.2f);
    stroke_icon_arc(c, 10, 15.2f, 1.8f, 0, pi, 8);
}
inline void wifi(IconCanvas& c) {
    for (float r : {3.6f, 7.2f, 10.8f}) stroke_icon_arc(c, 10, 15.5f, r, -2.36f, -0.79f, 10);
    icon_dot(c, 10, 15.5f, 1.2f);
}

}  // namespace tarvel::olvan::icon_drawing
