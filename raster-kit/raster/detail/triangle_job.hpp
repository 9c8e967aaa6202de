#pragma once
// What the mesh loop knows about one triangle when it hands it to a span routine: the mesh's pixel
// clip box, the vertices (offset applied), and the colours the classification settled on.

#include "raster-kit/color/detail/lanes.hpp"
#include "raster-kit/raster/detail/triangle_setup.hpp"
#include "raster-kit/surface/frame.hpp"
#include "raster-kit/surface/surface_view.hpp"

namespace tarvel::raster {

[[nodiscard]] inline Lanes4 operator*(Lanes4 a, Lanes4 b) {
    return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1], a.lane[2] * b.lane[2], a.lane[3] * b.lane[3]}};
}

inline constexpr Lanes4 unit_one{{1.0f, 1.0f, 1.0f, 1.0f}};

// The float bounds of a triangle's three positions.
using FloatBounds = ClipRect;

struct TriangleJob {
    PixelBox clip;
    Lanes4 c0;  // vertex colours as fractions 0..1
    Lanes4 c1;
    Lanes4 c2;
    Lanes4 texel_unit = unit_one;
    Lanes4 tint_unit = unit_one;
    TrianglePositions positions{};
    Lanes2 uv0;
    Lanes2 uv1;
    Lanes2 uv2;
    FloatBounds bounds;
    Pixel texel = opaque_white;
    Pixel tint = opaque_white;
    Pixel solid = opaque_white;
};

// The address of pixel (x, y) of a target; callers keep (x, y) inside the target.
[[nodiscard]] inline Pixel* pixel_at(const SurfaceView& target, std::int64_t x, std::int64_t y) {
    return target.pixels + static_cast<std::size_t>(y) * target.width + static_cast<std::size_t>(x);
}

}  // namespace tarvel::raster
