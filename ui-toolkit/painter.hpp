#pragma once
// The painter of a UI region: paths, circles, rounded rectangles, meshes, images and text, clipped to
// the region and faded by its opacity. Colours are premultiplied and become ImGui's straight alpha
// only when vertices are emitted. Strokes of closed shapes lie inside, outside or centred on the edge;
// concave fills are cut into triangles by ear clipping (ImGui 1.86 fills convex polygons only).
//
// A painter may also record every shape it is given (a ShapeLog), which is how tests check what a
// drawing asked for without reading vertices.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-toolkit/fonts.hpp"
#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/style.hpp"

struct ImDrawList;

namespace tarvel::ui {

enum class StrokeKind : std::uint8_t { inside, middle, outside };

// A vertex of a mesh drawn on the font atlas's white texel.
struct MeshVertex {
    Vec2 pos;
    Color32 color;
};

// One shape as a painter received it (after opacity, before tessellation).
struct Shape {
    enum class Kind : std::uint8_t { path, circle, rect, mesh, image, text };
    Kind kind = Kind::path;
    std::vector<Vec2> points{};  // path points, or mesh positions
    bool closed = false;
    Color32 fill{};
    Stroke stroke{};
    StrokeKind stroke_kind = StrokeKind::middle;
    Vec2 center{};
    float radius = 0.0f;  // circles; the corner radius of rectangles
    Rect rect{};          // rectangles and images; the uv rectangle of images in `uv`
    Rect uv{};
    std::uint64_t texture = 0;
    std::string text{};
};
using ShapeLog = std::vector<Shape>;

class Painter {
public:
    // Paints into an ImGui draw list and/or records into a log; either may be null.
    Painter(ImDrawList* list, Rect clip, float opacity, FontRegistry* fonts, ShapeLog* log);

    void add_path(std::span<const Vec2> points, bool closed, Color32 fill, Stroke stroke,
                  StrokeKind kind = StrokeKind::middle);
    void circle(Vec2 center, float radius, Color32 fill, Stroke stroke);
    void rect(Rect rect, float corner, Color32 fill, Stroke stroke, StrokeKind kind = StrokeKind::inside);
    // A rectangle with a radius of its own at each corner (ImGui has one radius for all).
    void rounded_rect(Rect rect, CornerRadius radius, Color32 fill, Stroke stroke,
                      StrokeKind kind = StrokeKind::inside);
    void mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices);
    void image(std::uint64_t texture, Rect rect, Rect uv, Color32 tint);
    // Draws text with its top-left corner at pos and returns its size; with a wrap width above 0 its
    // lines break between words (inside a word longer than the width) to stay within that width.
    Vec2 text(Vec2 pos, const FontChoice& font, std::string_view text, Color32 color, float wrap_width = 0.0f);
    Vec2 measure_text(const FontChoice& font, std::string_view text, float wrap_width = 0.0f) const;
    // The text cut at a character boundary and ended with "…" so that it fits `max_width`; the text
    // itself when it fits, empty when not even the ellipsis does.
    std::string elide_text(const FontChoice& font, std::string_view text, float max_width) const;

    Rect clip_rect() const { return clip_; }
    float opacity() const { return opacity_; }
    FontRegistry* fonts() const { return fonts_; }
    Painter with_clip(Rect clip) const;

private:
    void note(Shape shape);
    void emit_fill(std::span<const Vec2> points, Color32 fill);
    void emit_stroke(std::span<const Vec2> points, bool closed, Stroke stroke);

    ImDrawList* list_;
    Rect clip_;
    float opacity_;
    FontRegistry* fonts_;
    ShapeLog* log_;
};

// The outline of a rectangle with its own radius at each corner, clockwise on screen from the top
// edge; radii are limited to half the shorter side, and a corner of radius 0 is one point.
std::vector<Vec2> rounded_rect_path(Rect rect, CornerRadius radius);
// Triangles (three indices each) covering a simple polygon, convex or not, in either winding.
std::vector<std::uint32_t> ear_clip(std::span<const Vec2> polygon);
// The closed path moved by `distance` along its outward normals (negative moves inwards).
std::vector<Vec2> offset_closed_path(std::span<const Vec2> points, float distance);
// Twice the signed area; positive when the points run clockwise on screen (y down).
float signed_area2(std::span<const Vec2> points);

}  // namespace tarvel::ui
