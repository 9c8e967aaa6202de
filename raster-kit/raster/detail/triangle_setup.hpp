#pragma once
// Triangle setup: vertex positions quantised to a fixed-point grid, the triangle accepted or rejected,
// its pixel box clipped, and three integer edge functions with a per-edge bias that decide exactly
// which pixel centres it covers. Two precisions share the logic: 8 fractional bits normally, 2 for
// meshes whose extent passes 4096 pixels (where 8 bits could overflow the 64-bit edge values).
//
// Fill rule: a centre strictly inside is covered, one on a right or bottom edge too, one on a left or
// top edge not; so two triangles sharing an edge draw each centre on it exactly once.

#include <array>
#include <cstdint>
#include <optional>

#include "raster-kit/color/detail/lanes.hpp"
#include "raster-kit/surface/prepared_mesh.hpp"

namespace tarvel::raster {

// Pixel box, x1 and y1 exclusive.
struct PixelBox {
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;
};

// Value at pixel (x0 + x, y0 + y) is c + a·x + b·y, in fixed-point units squared.
struct EdgeFunction {
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::int64_t c = 0;
};

struct TriangleSetup {
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;
    float inv_area = 0.0f;
    // Edges 1->2, 2->0, 0->1: the first gives vertex 0's weight, the second vertex 1's, the third 2's.
    std::array<EdgeFunction, 3> edges{};
    std::array<std::int64_t, 3> row_values{};
    std::array<std::int8_t, 3> bias{};
};

struct EdgeSet {
    std::array<EdgeFunction, 3> edges{};
    std::array<std::int8_t, 3> bias{};
};

using TrianglePositions = std::array<Point, 3>;

// A coordinate on the fixed-point grid of `fractional_bits`: the f64 product truncated toward zero;
// none when it is not finite or its magnitude passes 2^52.
[[nodiscard]] std::optional<std::int64_t> fixed_point(float v, int fractional_bits);

// Normal precision (8 fractional bits); none means the triangle draws nothing.
[[nodiscard]] std::optional<TriangleSetup> setup_triangle(PixelBox clip, const TrianglePositions& positions);
// Large precision (2 fractional bits), for meshes wider or taller than 4096 pixels.
[[nodiscard]] std::optional<TriangleSetup> setup_large_triangle(PixelBox clip, const TrianglePositions& positions);

// Edge functions from fixed-point vertices, the fixed-point centre of the box's first pixel, one pixel
// step and the box size; none when any edge value over the box could leave the 64-bit range.
[[nodiscard]] std::optional<EdgeSet> setup_edges(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                                 std::int64_t x2, std::int64_t y2, std::int64_t start_x,
                                                 std::int64_t start_y, std::int64_t step, std::int64_t width,
                                                 std::int64_t height);

// Columns [start, end) relative to the box's first column.
struct ColumnSpan {
    std::int64_t start = 0;
    std::int64_t end = 0;
    friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

using EdgeTriple = std::array<std::int64_t, 3>;

// max(|A|, 1) per edge: the divisors row_span needs, prepared once per triangle.
[[nodiscard]] std::array<std::uint64_t, 3> row_divisors(const TriangleSetup& setup);

// The one interval of covered columns of a row from its biased edge values at the first column, found
// by exact floor divisions instead of per-pixel tests; none when the row is empty.
[[nodiscard]] std::optional<ColumnSpan> row_span(const EdgeTriple& steps, const EdgeTriple& biased_values,
                                                 const std::array<std::uint64_t, 3>& divisors, std::int64_t width);

// Start value at the centre of pixel (x0, y0) and its change per pixel right and per row down.
template <class Value>
struct Gradients {
    Value step_x;
    Value step_y;
    Value start;
};

struct Lanes2 {
    float lane[2] = {0.0f, 0.0f};
};
[[nodiscard]] inline Lanes2 operator+(Lanes2 a, Lanes2 b) { return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}}; }
[[nodiscard]] inline Lanes2 operator-(Lanes2 a, Lanes2 b) { return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}}; }
[[nodiscard]] inline Lanes2 operator*(Lanes2 a, float s) { return {{a.lane[0] * s, a.lane[1] * s}}; }

// Affine interpolation of per-vertex values (four colour lanes or two texture-coordinate lanes), in
// f32 with a fixed order of operations so that every level derives the same steps.
template <class Value>
[[nodiscard]] inline Gradients<Value> attribute_gradients(const TriangleSetup& setup, Value a0, Value a1, Value a2) {
    const auto value_at = [&](std::int64_t e12, std::int64_t e20) {
        const float w0 = static_cast<float>(e12) * setup.inv_area;
        const float w1 = static_cast<float>(e20) * setup.inv_area;
        const float w2 = (1.0f - w0) - w1;
        return a2 * w2 + (a1 * w1 + a0 * w0);
    };
    const EdgeFunction& e12 = setup.edges[0];
    const EdgeFunction& e20 = setup.edges[1];
    const Value start = value_at(e12.c, e20.c);
    return {value_at(e12.c + e12.a, e20.c + e20.a) - start, value_at(e12.c + e12.b, e20.c + e20.b) - start, start};
}

}  // namespace tarvel::raster
