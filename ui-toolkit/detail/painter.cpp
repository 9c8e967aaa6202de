/*
 * Turns toolkit shapes into ImGui draw-list calls and, when a log is given, records them as well.
 * A drawing method applies the painter's opacity, notes the shape, rejects numbers ImGui cannot
 * take, sets the clip for the duration of the shape and then emits it. Because most shapes are
 * noted before the checks, the log can hold shapes that are not drawn, for example when there is
 * no draw list. Rounded rectangles become point paths and go through add_path, which fills convex
 * outlines directly and cuts others into triangles.
 */
#include "ui-toolkit/painter.hpp"
#include "ui-toolkit/detail/glyph_demand.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace tarvel::ui {
namespace {

ImVec2 im(Vec2 v) { return {v.x, v.y}; }

// Twice the signed area of the triangle o, a, b. With y pointing down it is positive for a
// clockwise turn: (0,0), (1,0), (1,1) gives 1.
float cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The point is inside when it lies on the same side of all three edges, whichever way the triangle
// winds. A zero counts for neither side, so points on an edge are inside.
bool inside_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(Rect r) { return finite(r.min) && finite(r.max); }
// ImGui walks its arc tables with these numbers; a NaN or an infinity there reads out of bounds.
bool drawable(const Painter& p, Rect r) { return finite(r) && finite(p.clip_rect()); }

// ImGui draws every line thinner than a pixel one pixel wide; a thinner line instead keeps that
// width and fades by how much thinner it is, so hairlines look as light as they are.
Stroke as_drawn(Stroke stroke) {
    // A width of 0 is left alone and still means no stroke; 0.25 becomes one pixel at a quarter of
    // the opacity.
    if (stroke.width > 0.0f && stroke.width < 1.0f) {
        stroke.color = with_opacity(stroke.color, stroke.width);
        stroke.width = 1.0f;
    }
    return stroke;
}

bool visible(const Stroke& stroke) { return stroke.width > 0.0f && !stroke.color.is_transparent_zero(); }

// The painter's clip rectangle on the draw list for one shape.
class ClipScope {
public:
    // The last argument intersects with the clip already on the list, so a shape cannot escape an
    // outer clip.
    ClipScope(ImDrawList* list, Rect clip) : list_(list) { list_->PushClipRect(im(clip.min), im(clip.max), true); }
    ~ClipScope() { list_->PopClipRect(); }
    // A copy would pop the same clip a second time.
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    ImDrawList* list_;
};

// An outline is taken as convex when its corners all turn the same way; the indices wrap so that
// the last corners count too.
bool is_convex(std::span<const Vec2> points) {
    int sign = 0;
    std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        float c = cross(points[i], points[(i + 1) % n], points[(i + 2) % n]);
        // Nearly straight corners have no reliable sign and are skipped, so extra points along an
        // edge do no harm.
        if (std::abs(c) < 1e-6f) continue;
        int s = c > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

}  // namespace

// Builds the outline clockwise on screen, beginning at the top left corner. The closing point is
// not repeated.
std::vector<Vec2> rounded_rect_path(Rect r, CornerRadius radius) {
    // Half the shorter side, so that two arcs on one side cannot overlap: a 100 by 30 rectangle
    // allows at most 15. Inverted rectangles get 0.
    float limit = std::max(0.0f, std::min(r.width(), r.height()) * 0.5f);
    auto clamp_radius = [&](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, limit) : 0.0f; };
    struct Corner {
        Vec2 centre;
        float radius;
        float start;  // angle where the arc starts, clockwise on screen (y down)
    };
    const float pi = 3.14159265358979f;
    float nw = clamp_radius(radius.nw), ne = clamp_radius(radius.ne), se = clamp_radius(radius.se),
          sw = clamp_radius(radius.sw);
    const Corner corners[] = {{{r.min.x + nw, r.min.y + nw}, nw, pi},
                              {{r.max.x - ne, r.min.y + ne}, ne, 1.5f * pi},
                              {{r.max.x - se, r.max.y - se}, se, 0.0f},
                              {{r.min.x + sw, r.max.y - sw}, sw, 0.5f * pi}};
    std::vector<Vec2> points;
    for (const Corner& c : corners) {
        // Without a radius the centre is the corner itself, and one point is enough.
        if (c.radius <= 0.0f) {
            points.push_back(c.centre);
            continue;
        }
        // More steps for larger arcs: radius 4 gives 3 steps and thus 4 points, since both ends
        // are included. Tiny arcs still get 2 steps.
        int steps = std::max(2, static_cast<int>(std::ceil(c.radius * 0.75f)));
        for (int i = 0; i <= steps; ++i) {
            float a = c.start + 0.5f * pi * static_cast<float>(i) / static_cast<float>(steps);
            points.push_back({c.centre.x + c.radius * std::cos(a), c.centre.y + c.radius * std::sin(a)});
        }
    }
    return points;
}

// Twice the enclosed area, with the last point joined to the first. It is positive for a clockwise
// path on screen; a 2 by 1 rectangle gives 4 or -4.
float signed_area2(std::span<const Vec2> points) {
    float area = 0.0f;
    for (std::size_t i = 0, n = points.size(); i < n; ++i) {
        const Vec2& a = points[i];
        const Vec2& b = points[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    return area;
}

// Cuts off one corner at a time whose triangle holds no other remaining point, until three points
// are left. The result indexes the given points, three per triangle, with n - 2 triangles in all:
// a pentagon gives 9 indices.
std::vector<std::uint32_t> ear_clip(std::span<const Vec2> polygon) {
    std::vector<std::uint32_t> triangles;
    if (polygon.size() < 3) return triangles;
    std::vector<std::uint32_t> ring(polygon.size());
    for (std::uint32_t i = 0; i < ring.size(); ++i) ring[i] = i;
    // Multiplying by this makes an outward corner positive for both winding directions.
    float orientation = signed_area2(polygon) >= 0 ? 1.0f : -1.0f;
    triangles.reserve((polygon.size() - 2) * 3);
    // Counts corners refused in a row and restarts after each cut; more refusals than points means
    // a full round found no ear.
    std::size_t guard = 0;
    std::size_t i = 0;
    while (ring.size() > 3) {
        std::size_t n = ring.size();
        std::uint32_t ia = ring[(i + n - 1) % n], ib = ring[i % n], ic = ring[(i + 1) % n];
        Vec2 a = polygon[ia], b = polygon[ib], c = polygon[ic];
        bool ear = cross(a, b, c) * orientation > 0;
        for (std::size_t k = 0; ear && k < n; ++k) {
            std::uint32_t ip = ring[k];
            if (ip == ia || ip == ib || ip == ic) continue;
            if (inside_triangle(polygon[ip], a, b, c)) ear = false;
        }
        // A polygon with no ear left (self-touching or degenerate) is still cut, so filling ends.
        if (ear || guard > n) {
            triangles.insert(triangles.end(), {ia, ib, ic});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % n));
            guard = 0;
            // Removing the last entry leaves the index past the end, so it returns to the start.
            if (i >= ring.size()) i = 0;
        } else {
            ++guard;
            i = (i + 1) % n;
        }
    }
    triangles.insert(triangles.end(), {ring[0], ring[1], ring[2]});
    return triangles;
}

// Moves a closed path outward for a positive distance and inward for a negative one, whatever its
// winding. Paths of fewer than three points come back unchanged.
std::vector<Vec2> offset_closed_path(std::span<const Vec2> points, float distance) {
    std::size_t n = points.size();
    std::vector<Vec2> out(points.begin(), points.end());
    if (n < 3 || distance == 0.0f) return out;
    // Outward for a clockwise (on screen) path is the left-hand normal of each edge.
    float side = signed_area2(points) >= 0 ? 1.0f : -1.0f;
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 prev = points[(i + n - 1) % n], p = points[i], next = points[(i + 1) % n];
        auto normal = [side](Vec2 a, Vec2 b) {
            Vec2 d = b - a;
            float len = std::hypot(d.x, d.y);
            // Two coinciding points have no direction, and dividing by their distance would give
            // NaN.
            if (len < 1e-6f) return Vec2{};
            return Vec2{d.y / len * side, -d.x / len * side};
        };
        Vec2 n1 = normal(prev, p), n2 = normal(p, next);
        Vec2 m = n1 + n2;
        float mlen2 = m.x * m.x + m.y * m.y;
        // Where the path turns straight back, the two normals cancel and give no direction, so the
        // first edge's normal is used alone.
        if (mlen2 < 1e-8f) {
            out[i] = p + n1 * distance;
            continue;
        }
        // Miter: the corner moves so that both edges move by `distance`; spikes are capped at 4x.
        float mlen = std::sqrt(mlen2);
        // On a straight run the squared length is 4 and the factor 0.5, so the point moves by the
        // distance. At a right angle it is 2 and the factor 1, which moves the corner by the
        // distance along both axes. At a length of 0.5 both formulas give a move of 4 times the
        // distance, so the cap sets in without a jump.
        float factor = mlen < 0.5f ? 4.0f / mlen : 2.0f / mlen2;
        out[i] = p + m * (distance * factor);
    }
    return out;
}

Painter::Painter(ImDrawList* list, Rect clip, float opacity, FontRegistry* fonts, ShapeLog* log)
    : list_(list), clip_(clip), opacity_(opacity), fonts_(fonts), log_(log) {}

// Intersecting means that a nested painter can narrow the area but not widen it.
Painter Painter::with_clip(Rect clip) const { return Painter(list_, clip_.intersect(clip), opacity_, fonts_, log_); }

void Painter::note(Shape shape) {
    if (log_) log_->push_back(std::move(shape));
}

void Painter::emit_fill(std::span<const Vec2> points, Color32 fill) {
    if (points.size() < 3 || fill.a == 0) return;
    ImU32 col = straight_alpha_word(fill);
    // Convex outlines get ImGui's own fill with its smoothed edge; others are written as plain
    // triangles below.
    if (is_convex(points)) {
        std::vector<ImVec2> pts;
        pts.reserve(points.size());
        // ImGui's anti-aliased fringe expects clockwise points on screen.
        if (signed_area2(points) >= 0)
            for (Vec2 p : points) pts.push_back(im(p));
        else
            for (auto it = points.rbegin(); it != points.rend(); ++it) pts.push_back(im(*it));
        list_->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), col);
        return;
    }
    std::vector<std::uint32_t> triangles = ear_clip(points);
    // The texture coordinate of a white pixel, so the triangles show the vertex colour alone.
    ImVec2 uv = list_->_Data->TexUvWhitePixel;
    // The reserved counts must match what is written afterwards.
    list_->PrimReserve(static_cast<int>(triangles.size()), static_cast<int>(points.size()));
    // Read after reserving, which may start a new vertex range and reset the index, and before
    // writing, which advances it.
    auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
    for (Vec2 p : points) list_->PrimWriteVtx(im(p), uv, col);
    for (std::uint32_t t : triangles) list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + t));
}

void Painter::emit_stroke(std::span<const Vec2> points, bool closed, Stroke stroke) {
    stroke = as_drawn(stroke);
    if (points.size() < 2 || !visible(stroke)) return;
    std::vector<ImVec2> pts;
    pts.reserve(points.size());
    for (Vec2 p : points) pts.push_back(im(p));
    list_->AddPolyline(pts.data(), static_cast<int>(pts.size()), straight_alpha_word(stroke.color),
                       closed ? ImDrawFlags_Closed : ImDrawFlags_None, stroke.width);
}

void Painter::add_path(std::span<const Vec2> points, bool closed, Color32 fill, Stroke stroke, StrokeKind kind) {
    fill = with_opacity(fill, opacity_);
    stroke.color = with_opacity(stroke.color, opacity_);
    // An open path has no inside or outside, so its stroke stays centred.
    if (!closed) kind = StrokeKind::middle;
    if (log_)
        note({.kind = Shape::Kind::path,
              .points = {points.begin(), points.end()},
              .closed = closed,
              .fill = fill,
              .stroke = stroke,
              .stroke_kind = kind});
    if (!list_ || !finite(clip_) || !std::all_of(points.begin(), points.end(), [](Vec2 v) { return finite(v); }))
        return;
    // A bad width drops only the stroke; the fill is still drawn.
    if (!std::isfinite(stroke.width)) stroke.width = 0.0f;
    ClipScope clip(list_, clip_);
    if (closed) emit_fill(points, fill);
    if (kind == StrokeKind::middle) {
        emit_stroke(points, closed, stroke);
    } else {
        // ImGui centres a stroke on its path, so the path moves by half the width: an outside
        // stroke of 2 is drawn along an outline 1 further out.
        float shift = (kind == StrokeKind::outside ? 0.5f : -0.5f) * stroke.width;
        std::vector<Vec2> moved = offset_closed_path(points, shift);
        emit_stroke(moved, true, stroke);
    }
}

void Painter::circle(Vec2 center, float radius, Color32 fill, Stroke stroke) {
    fill = with_opacity(fill, opacity_);
    stroke.color = with_opacity(stroke.color, opacity_);
    if (log_) note({.kind = Shape::Kind::circle, .fill = fill, .stroke = stroke, .center = center, .radius = radius});
    // The negated comparison also rejects a NaN radius.
    if (!list_ || !(radius > 0.0f) || !std::isfinite(radius) || !finite(center) || !finite(clip_)) return;
    if (!std::isfinite(stroke.width)) stroke.width = 0.0f;
    ClipScope clip(list_, clip_);
    if (fill.a != 0) list_->AddCircleFilled(im(center), radius, straight_alpha_word(fill));
    if (Stroke drawn = as_drawn(stroke); visible(drawn)) {
        // With 0 segments ImGui picks the number from the radius.
        list_->AddCircle(im(center), radius, straight_alpha_word(drawn.color), 0, drawn.width);
    }
}

void Painter::rect(Rect r, float corner, Color32 fill, Stroke stroke, StrokeKind kind) {
    fill = with_opacity(fill, opacity_);
    stroke.color = with_opacity(stroke.color, opacity_);
    if (log_)
        note({.kind = Shape::Kind::rect,
              .fill = fill,
              .stroke = stroke,
              .stroke_kind = kind,
              .radius = corner,
              .rect = r});
    if (!list_ || !drawable(*this, r)) return;
    if (!std::isfinite(corner) || corner < 0.0f) corner = 0.0f;
    if (!std::isfinite(stroke.width)) stroke.width = 0.0f;
    ClipScope clip(list_, clip_);
    if (fill.a != 0) list_->AddRectFilled(im(r.min), im(r.max), straight_alpha_word(fill), corner);
    if (Stroke drawn = as_drawn(stroke); visible(drawn)) {
        // Shrinking by half the width puts the stroke inside, a negative shrink outside. The
        // corner follows: an inside stroke of 4 on a corner of 10 is drawn with radius 8, so its
        // outer edge keeps the 10.
        float shift = kind == StrokeKind::inside    ? stroke.width * 0.5f
                      : kind == StrokeKind::outside ? -stroke.width * 0.5f
                                                    : 0;
        Rect s = r.shrink(shift);
        list_->AddRect(im(s.min), im(s.max), straight_alpha_word(drawn.color), std::max(0.0f, corner - shift),
                       ImDrawFlags_None, drawn.width);
    }
}

void Painter::rounded_rect(Rect r, CornerRadius radius, Color32 fill, Stroke stroke, StrokeKind kind) {
    if (!drawable(*this, r)) return;
    std::vector<Vec2> outline = rounded_rect_path(r, radius);
    // Colours are passed on without the opacity, since add_path applies it and doing so twice
    // would fade them too far.
    add_path(outline, true, fill, stroke, kind);
}

void Painter::mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices) {
    if (log_) {
        // The log gets the vertex positions only, not the colours or triangles.
        Shape shape{.kind = Shape::Kind::mesh};
        for (const auto& v : vertices) shape.points.push_back(v.pos);
        note(std::move(shape));
    }
    if (!list_ || vertices.empty() || indices.empty() || !finite(clip_)) return;
    if (!std::all_of(vertices.begin(), vertices.end(), [](const MeshVertex& v) { return finite(v.pos); })) return;
    // One index past the vertices rejects the whole mesh, because ImGui would otherwise refer to
    // vertices of other shapes or none.
    if (!std::all_of(indices.begin(), indices.end(), [&](std::uint32_t i) { return i < vertices.size(); })) return;
    ClipScope clip(list_, clip_);
    ImVec2 uv = list_->_Data->TexUvWhitePixel;
    list_->PrimReserve(static_cast<int>(indices.size()), static_cast<int>(vertices.size()));
    auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
    for (const auto& v : vertices)
        list_->PrimWriteVtx(im(v.pos), uv, straight_alpha_word(with_opacity(v.color, opacity_)));
    for (std::uint32_t i : indices) list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
}

void Painter::image(std::uint64_t texture, Rect r, Rect uv, Color32 tint) {
    // An image has no fill of its own, so the opacity reaches it through the tint.
    tint = with_opacity(tint, opacity_);
    if (log_) note({.kind = Shape::Kind::image, .fill = tint, .rect = r, .uv = uv, .texture = texture});
    if (!list_ || !drawable(*this, r) || !finite(uv)) return;
    ClipScope clip(list_, clip_);
    list_->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), im(r.min), im(r.max),
                    im(uv.min), im(uv.max), straight_alpha_word(tint));
}

// Returns zero size when no font can be found. A wrap width of 0 or less measures without
// wrapping.
Vec2 Painter::measure_text(const FontChoice& font, std::string_view text, float wrap_width) const {
    ImFont* f = fonts_ ? fonts_->resolve(font) : nullptr;
    if (!f) return {};
    // Comes before measuring, which uses the glyphs the font holds at that moment.
    fonts_->ensure_glyphs(*f, text);
    ImVec2 size =
        f->CalcTextSizeA(font.size, FLT_MAX, std::max(0.0f, wrap_width), text.data(), text.data() + text.size());
    return {size.x, size.y};
}

std::string Painter::elide_text(const FontChoice& font, std::string_view text, float max_width) const {
    if (measure_text(font, text).x <= max_width) return std::string(text);
    constexpr std::string_view ellipsis = "…";
    std::vector<std::size_t> cuts;  // character boundaries, shortest first
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx; skipping them keeps a cut from
        // splitting a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
    }
    // The longest prefix whose elided form fits, by bisection over the boundaries.
    std::size_t lo = 0, hi = cuts.size();
    auto fits = [&](std::size_t k) {
        return measure_text(font, std::string(text.substr(0, cuts[k])) + std::string(ellipsis)).x <= max_width;
    };
    // When not even the ellipsis alone fits, nothing is shown.
    if (cuts.empty() || !fits(0)) return {};
    while (hi - lo > 1) {
        std::size_t mid = (lo + hi) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid;
    }
    return std::string(text.substr(0, cuts[lo])) + std::string(ellipsis);
}

Vec2 Painter::text(Vec2 pos, const FontChoice& font, std::string_view text, Color32 color, float wrap_width) {
    color = with_opacity(color, opacity_);
    // For text the log's centre holds the position and its radius the font size.
    if (log_)
        note({.kind = Shape::Kind::text, .fill = color, .center = pos, .radius = font.size, .text = std::string(text)});
    ImFont* f = fonts_ ? fonts_->resolve(font) : nullptr;
    if (!f) return {};
    fonts_->ensure_glyphs(*f, text);
    // Reports characters the font still lacks after the glyph request. Control characters such as
    // newlines and code points above 0xFFFF are left out.
    for (std::string_view rest = text; !rest.empty();) {
        char32_t c = next_codepoint(rest);
        if (c >= 0x20 && c <= 0xFFFF && !held_glyph(*f, c)) fonts_->note_missing(c);
    }
    if (list_ && finite(pos) && finite(clip_) && std::isfinite(font.size) && font.size > 0.0f) {
        ClipScope clip(list_, clip_);
        list_->AddText(f, font.size, im(pos), straight_alpha_word(color), text.data(), text.data() + text.size(),
                       std::max(0.0f, wrap_width));
    }
    // The size is returned even when the text was not drawn, so layout does not depend on a draw
    // list.
    return measure_text(font, text, wrap_width);
}

}  // namespace tarvel::ui
