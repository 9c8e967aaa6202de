/*
 * Fits a 20 by 20 grid into a square of the caller's rectangle and turns grid coordinates into
 * painter calls. draw_icon builds one canvas and offers it to the family painters in turn until
 * one reports that it drew the icon. Corner rounding works in grid units and comes before mapping,
 * while stroke_icon_path expects points that are already mapped. Strokes take their width and
 * colour through canvas_stroke; fills, dots and round caps use fill_color directly.
 */
#include "olvan-kit/icons/detail/icon_canvas.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvel::olvan {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// The negated comparison also catches a NaN width. Callers still issue their shape with the empty
// stroke, so a fully transparent icon reaches the painter with stroke width 0.
ui::Stroke canvas_stroke(const IconCanvas& c) {
    if (!(c.stroke_width > 0.0f) || c.stroke_color.is_transparent_zero()) return {};
    return {c.stroke_width, c.stroke_color};
}

std::vector<Vec2> mapped(const IconCanvas& c, std::span<const Vec2> points) {
    std::vector<Vec2> out;
    out.reserve(points.size());
    for (Vec2 p : points) out.push_back(c.map(p));
    return out;
}

// Corner radii of boxes become whole points from 0 to 127: a corner of 2 at 1.6 points per unit is
// 3.2 and becomes 3, while 1 at 0.4 becomes 0, a square corner.
float corner_points(const IconCanvas& c, float corner) { return std::clamp(std::round(corner * c.unit), 0.0f, 127.0f); }

// n + 1 mapped points of an elliptic arc from `start` to `end`.
std::vector<Vec2> arc_points(const IconCanvas& c, Vec2 centre, float rx, float ry, float start, float end, int n) {
    std::vector<Vec2> pts;
    pts.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        // Both ends are included, so n must be at least 1; the callers raise it to 4 or 6. With
        // start 0, end pi and n 10, step 5 lies at pi / 2, on the side of larger y.
        float a = start + (end - start) * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back(c.map({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)}));
    }
    return pts;
}

ui::Rect grid_rect(const IconCanvas& c, float x1, float y1, float x2, float y2) {
    return {c.map({x1, y1}), c.map({x2, y2})};
}

}  // namespace

std::optional<IconCanvas> fit_icon_canvas(ui::Painter& painter, ui::Rect rect, ui::Color32 color) {
    float w = rect.width(), h = rect.height();
    // std::min gives no reliable answer for NaN, so it is tested first. A NaN height leaves side
    // NaN, which the next check rejects.
    float side = std::isnan(w) ? h : std::isnan(h) ? h : std::min(w, h);
    if (!(side > 0.0f) || !std::isfinite(side)) return std::nullopt;
    IconCanvas c;
    c.painter = &painter;
    // The square is centred along the longer side: a 40 by 20 rectangle at the origin has side 20,
    // so origin_x is 20 - 10 = 10 and origin_y is 0.
    c.origin_x = (rect.min.x + rect.max.x) / 2 - side / 2;
    c.origin_y = (rect.min.y + rect.max.y) / 2 - side / 2;
    c.unit = side / 20.0f;
    c.stroke_width = c.unit * 1.42f;
    c.stroke_color = color;
    c.fill_color = color;
    return c;
}

// Replaces each corner with six points on an arc tangent to both edges. Corners that are too flat,
// too sharp or too small keep their single point, so the result never has fewer points than the
// input.
std::vector<Vec2> round_polyline_corners(std::span<const Vec2> points, float corner, bool closed) {
    std::size_t n = points.size();
    if (n <= 2 || corner <= 0.02f) return {points.begin(), points.end()};
    std::vector<Vec2> out;
    out.reserve(n * 6);
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 p = points[i];
        // The two ends of an open polyline are not corners and must stay exactly where they are,
        // since the caps are placed on them.
        bool inner = closed || (i != 0 && i + 1 != n);
        if (!inner) {
            out.push_back(p);
            continue;
        }
        // Adding n before the modulo keeps the unsigned index from wrapping below zero at i = 0.
        // Both vectors point away from the corner.
        Vec2 a = points[(i + n - 1) % n] - p, b = points[(i + 1) % n] - p;
        float la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
        auto keep = [&] { out.push_back(p); };
        // A repeated point gives an edge without direction, and the division by its length below
        // would produce infinities or NaN.
        if (la < 0.0001f || lb < 0.0001f) {
            keep();
            continue;
        }
        Vec2 ua = a * (1.0f / la), ub = b * (1.0f / lb);
        float cosine = std::clamp(ua.x * ub.x + ua.y * ub.y, -1.0f, 1.0f);
        // 0.996 is the cosine of about 5 degrees: edges that nearly continue each other or nearly
        // fold back are left alone.
        if (std::abs(cosine) > 0.996f) {
            keep();
            continue;
        }
        float h = std::acos(cosine) / 2, t = std::tan(h), s = std::sin(h);
        if (std::abs(t) < 0.0001f || std::abs(s) < 0.0001f) {
            keep();
            continue;
        }
        // d is the distance from the corner to where the arc touches each edge. Limiting it to 45
        // % of an edge keeps the arcs at its two ends apart, as together they use at most 90 %.
        float d = std::min({corner / t, 0.45f * la, 0.45f * lb});
        // The radius is derived again from the limited d. For a right angle t is 1, so edges of 1
        // and 10 with corner 5 give d = 0.45 and a radius of 0.45.
        float rho = t * d;
        if (rho < 0.03f) {
            keep();
            continue;
        }
        Vec2 w = ua + ub;
        float lw = std::hypot(w.x, w.y);
        if (lw < 0.0001f) {
            keep();
            continue;
        }
        // The centre lies on the bisector of the two edges, rho / sin(h) away from the corner.
        Vec2 centre = p + w * (rho / s / lw);
        Vec2 t1 = p + ua * d, t2 = p + ub * d;
        float th1 = std::atan2(t1.y - centre.y, t1.x - centre.x), th2 = std::atan2(t2.y - centre.y, t2.x - centre.x);
        float delta = th2 - th1;
        // atan2 jumps at pi, so the difference is brought back to the short way round. From 3.0 to
        // -3.0 the raw delta is -6.0, which becomes about 0.28; without this the arc would loop
        // round the far side.
        if (delta > pi) delta -= 2 * pi;
        if (delta < -pi) delta += 2 * pi;
        for (int k = 0; k <= 5; ++k) {
            float th = th1 + static_cast<float>(k) * delta / 5;
            out.push_back({centre.x + rho * std::cos(th), centre.y + rho * std::sin(th)});
        }
    }
    return out;
}

void stroke_icon_path(IconCanvas& c, std::span<const Vec2> points) {
    // This also protects front() and back() below from an empty span.
    if (points.size() < 2) return;
    c.painter->add_path(points, false, {}, canvas_stroke(c));
    // The caps are circles of half the stroke width laid over the line ends. With a translucent
    // colour the overlap would blend twice and show as darker spots, so they are left out. They
    // use fill_color while the line uses stroke_color, so the two must match, as fit_icon_canvas
    // sets them.
    if (c.fill_color.a == 255) {
        c.painter->circle(points.front(), c.stroke_width / 2, c.fill_color, {});
        c.painter->circle(points.back(), c.stroke_width / 2, c.fill_color, {});
    }
}

void stroke_icon_polyline(IconCanvas& c, std::span<const Vec2> points, float corner) {
    std::vector<Vec2> m = mapped(c, round_polyline_corners(points, corner, false));
    stroke_icon_path(c, m);
}

void stroke_icon_outline(IconCanvas& c, std::span<const Vec2> points, float corner) {
    std::vector<Vec2> m = mapped(c, round_polyline_corners(points, corner, true));
    // Two points or fewer enclose no area. Rounding never removes points, so this tests the
    // caller's count.
    if (m.size() < 3) return;
    c.painter->add_path(m, true, {}, canvas_stroke(c));
}

void fill_icon_polygon(IconCanvas& c, std::span<const Vec2> points, float corner) {
    std::vector<Vec2> m = mapped(c, round_polyline_corners(points, corner, true));
    if (m.size() < 3) return;
    c.painter->add_path(m, true, c.fill_color, {});
}

void fill_icon_bar(IconCanvas& c, float x1, float y1, float x2, float y2, float width) {
    Vec2 a = c.map({x1, y1}), b = c.map({x2, y2});
    // The half width is at least 0.45 points, so a thin bar stays 0.9 points wide: width 1.42 at
    // 0.2 points per unit would otherwise give a half width of 0.142.
    float half = std::max(width / 2 * c.unit, 0.45f);
    Vec2 d = b - a;
    // A bar without length has no direction to build its ends from, so it becomes a dot of the
    // same half width.
    if (std::hypot(d.x, d.y) < 0.001f) {
        c.painter->circle(a, half, c.fill_color, {});
        return;
    }
    float phi = std::atan2(d.y, d.x);
    std::array<Vec2, 14> pts;
    // Seven points, 30 degrees apart, go half round b, and the next seven continue half round a in
    // the same turning direction. The closing edges are then the long sides; turning one half the
    // other way would make the outline cross itself.
    for (int k = 0; k < 7; ++k) {
        float alpha = phi - pi / 2 + static_cast<float>(k) * pi / 6;
        pts[static_cast<std::size_t>(k)] = {b.x + half * std::cos(alpha), b.y + half * std::sin(alpha)};
    }
    for (int k = 0; k < 7; ++k) {
        float alpha = phi + pi / 2 + static_cast<float>(k) * pi / 6;
        pts[static_cast<std::size_t>(7 + k)] = {a.x + half * std::cos(alpha), a.y + half * std::sin(alpha)};
    }
    c.painter->add_path(pts, true, c.fill_color, {});
}

void stroke_icon_ellipse_arc(IconCanvas& c, float cx, float cy, float rx, float ry, float start, float end,
                             int segments) {
    stroke_icon_path(c, arc_points(c, {cx, cy}, rx, ry, start, end, std::max(segments, 6)));
}

void stroke_icon_arc(IconCanvas& c, float cx, float cy, float radius, float start, float end, int segments) {
    stroke_icon_path(c, arc_points(c, {cx, cy}, radius, radius, start, end, std::max(segments, 4)));
}

void stroke_icon_ellipse(IconCanvas& c, float cx, float cy, float rx, float ry, int segments) {
    int n = std::max(segments, 12);
    std::vector<Vec2> pts;
    pts.reserve(static_cast<std::size_t>(n));
    // The last point stops one step short of the first, because the closed path supplies the
    // joining edge.
    for (int i = 0; i < n; ++i) {
        float a = 2 * pi * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back(c.map({cx + rx * std::cos(a), cy + ry * std::sin(a)}));
    }
    c.painter->add_path(pts, true, {}, canvas_stroke(c));
}

void stroke_icon_curve(IconCanvas& c, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                       int segments) {
    int n = std::max(segments, 8);
    std::vector<Vec2> pts;
    pts.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
        // Cubic Bezier weights. They add up to 1, and at t = 0 and t = 1 a single weight remains,
        // so the curve starts at the first point and ends at the fourth.
        float k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
        pts.push_back(c.map({k0 * x0 + k1 * x1 + k2 * x2 + k3 * x3, k0 * y0 + k1 * y1 + k2 * y2 + k3 * y3}));
    }
    stroke_icon_path(c, pts);
}

void fill_icon_box(IconCanvas& c, float x1, float y1, float x2, float y2, float corner) {
    c.painter->rect(grid_rect(c, x1, y1, x2, y2), corner_points(c, corner), c.fill_color, {});
}

// The stroke stays within the given rectangle, unlike stroke_icon_box, whose stroke is centred on
// the edge and reaches half its width beyond it.
void stroke_icon_frame(IconCanvas& c, float x1, float y1, float x2, float y2, float corner) {
    c.painter->rect(grid_rect(c, x1, y1, x2, y2), corner_points(c, corner), {}, canvas_stroke(c),
                    ui::StrokeKind::inside);
}

void stroke_icon_box(IconCanvas& c, float x1, float y1, float x2, float y2, float corner) {
    c.painter->rect(grid_rect(c, x1, y1, x2, y2), corner_points(c, corner), {}, canvas_stroke(c),
                    ui::StrokeKind::middle);
}

void icon_dot(IconCanvas& c, float x, float y, float radius) {
    // The minimum is in points, after scaling: radius 1.2 at 0.5 points per unit is 0.6 and is
    // drawn as 0.75.
    c.painter->circle(c.map({x, y}), std::max(radius * c.unit, 0.75f), c.fill_color, {});
}

void icon_ring(IconCanvas& c, float x, float y, float radius) {
    c.painter->circle(c.map({x, y}), radius * c.unit, {}, canvas_stroke(c));
}

// Three arcs run from the bottom left over the top to the bottom right. The outer two both end at
// height b + 3.2, so the closing edge of the closed form is a flat base.
void icon_cloud_path(IconCanvas& c, float b, bool open) {
    std::vector<Vec2> pts;
    if (open) pts.push_back({6.6f, b + 3.2f});
    for (int i = 0; i <= 11; ++i) {
        float a = pi / 2 + static_cast<float>(i) / 11 * 3.2170033f;
        pts.push_back({5.8f + 3.2f * std::cos(a), b + 3.2f * std::sin(a)});
    }
    // This arc and the next start at step 1, because their step 0 practically coincides with the
    // previous arc's last point and would add a near-zero edge.
    for (int k = 1; k <= 14; ++k) {
        float a = 3.2795f + static_cast<float>(k) / 14 * 3.0036855f;
        pts.push_back({10.3f + 4.3f * std::cos(a), b - 2.6f + 4.3f * std::sin(a)});
    }
    for (int l = 1; l <= 11; ++l) {
        float a = -1.5363f + static_cast<float>(l) / 11 * 3.1070962f;
        pts.push_back({14.5f + 2.9f * std::cos(a), b + 0.3f + 2.9f * std::sin(a)});
    }
    if (open) {
        // The open form ends here and began at x = 6.6, leaving the base empty between 6.6 and
        // 13.4.
        pts.push_back({13.4f, b + 3.2f});
        stroke_icon_polyline(c, pts, 0.35f);
    } else {
        stroke_icon_outline(c, pts, 0.35f);
    }
}

void draw_icon(Icon icon, ui::Painter& painter, ui::Rect rect, ui::Color32 color) {
    std::optional<IconCanvas> canvas = fit_icon_canvas(painter, rect, color);
    if (!canvas) return;
    using Family = bool (*)(Icon, IconCanvas&);
    static constexpr Family families[] = {draw_arrow_icon,  draw_layout_icon, draw_file_icon,   draw_editing_icon,
                                          draw_media_icon,  draw_status_icon, draw_device_icon, draw_chart_icon,
                                          draw_system_icon, draw_people_icon};
    // An id that no family accepts draws nothing.
    for (Family family : families) {
        if (family(icon, *canvas)) return;
    }
}

}  // namespace tarvel::olvan
