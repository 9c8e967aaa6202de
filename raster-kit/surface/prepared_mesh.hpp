#pragma once
// A primitive's mesh as the rasterizer draws it: the renderer's own copy, positions in pixels, colours
// in output byte order and every triangle wound the same way, so the caller's data stay untouched.

#include <cstdint>
#include <vector>

#include "raster-kit/surface/frame.hpp"

namespace tarvel::raster {

struct PreparedMesh {
    TextureKey texture;
    std::vector<std::uint32_t> indices;
    std::vector<Vertex> vertices;
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// Copies and transforms `mesh`, widening `bounds_min` and `bounds_max` to its pixel positions (a NaN
// coordinate never replaces a bound). An index past the vertices or an incomplete last triple is fatal.
[[nodiscard]] PreparedMesh prepare_mesh(bool swap_rb, float pixels_per_point, const Mesh& mesh, Point& bounds_min,
                                        Point& bounds_max);

}  // namespace tarvel::raster
