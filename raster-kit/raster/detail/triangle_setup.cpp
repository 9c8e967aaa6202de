/*
 * Turns three vertex positions and a clip box into integer edge functions that a caller can walk
 * row by row. Both precisions share one path: quantise the vertices, reject a triangle without
 * positive area, clip its pixel box, then build one biased edge per side, giving none as soon as a
 * step fails. Products are formed in 128 bits and range-checked before narrowing, so edge values
 * over the box fit 64 bits. For each row the caller adds the bias to the edge values and gets the
 * covered columns from them, with divisors prepared once per triangle.
 */
#include "raster-kit/raster/detail/triangle_setup.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvel::raster {

namespace {

using Wide = __int128;

constexpr Wide i64_min = std::numeric_limits<std::int64_t>::min();
constexpr Wide i64_max = std::numeric_limits<std::int64_t>::max();
constexpr double max_fixed_magnitude = 4503599627370496.0;  // 2^52

bool fits_i64(Wide v) { return v >= i64_min && v <= i64_max; }

std::optional<Wide> mul(Wide a, Wide b) {
    Wide r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// Edge i->j: its three coefficients, its range over the box and its bias.
std::optional<std::pair<EdgeFunction, std::int8_t>> setup_edge(Wide xi, Wide yi, Wide xj, Wide yj, Wide start_x,
                                                               Wide start_y, Wide step, Wide width, Wide height) {
    // One pixel right changes the edge value by a, one pixel down by b. The 128-bit operands keep
    // the coordinate differences from overflowing before the product is checked.
    const auto a = mul(step, yi - yj);
    const auto b = mul(step, xj - xi);
    if (!a || !b || !fits_i64(*a) || !fits_i64(*b)) return std::nullopt;
    const auto cx = mul(start_x - xi, yi - yj);
    const auto cy = mul(start_y - yi, xj - xi);
    if (!cx || !cy) return std::nullopt;
    Wide c = 0;
    if (__builtin_add_overflow(*cx, *cy, &c) || !fits_i64(c)) return std::nullopt;
    const Wide aw = *a * width;  // |a|, |b| < 2^63 and the box sides < 2^64: no 128-bit overflow
    const Wide bh = *b * height;
    // An affine function is extreme at the corners of the box, so the signs of a and b pick them;
    // the extra -1 leaves room for the bias. With c = 10, a = -3, width 4, b = 2 and height 5, low
    // is 10 - 12 - 1 = -3 and high is 10 + 10 = 20.
    const Wide low = c + (aw < 0 ? aw : 0) + (bh < 0 ? bh : 0) - 1;
    const Wide high = c + (aw > 0 ? aw : 0) + (bh > 0 ? bh : 0);
    if (low < i64_min || high > i64_max) return std::nullopt;
    // With y growing downwards and the accepted winding, an edge running up is a left edge and a
    // level one running right is a top edge. Bias -1 turns an exact zero there into -1, so a
    // centre on it fails the sign test.
    const bool left_or_top = yi > yj || (yi == yj && xj >= xi);
    return std::pair{
        EdgeFunction{static_cast<std::int64_t>(*a), static_cast<std::int64_t>(*b), static_cast<std::int64_t>(c)},
        static_cast<std::int8_t>(left_or_top ? -1 : 0)};
}

// When low exceeds high the result is high, so an inverted clip gives both box ends the same value
// and the box is rejected as empty.
std::int64_t clamp_to(std::int64_t value, std::int64_t low, std::int64_t high) {
    return std::min(high, std::max(low, value));
}

std::optional<TriangleSetup> setup_with_scale(PixelBox clip, const TrianglePositions& positions, int shift) {
    const std::int64_t scale = std::int64_t{1} << shift;
    const std::int64_t half = scale / 2;
    std::int64_t fx[3];
    std::int64_t fy[3];
    for (int k = 0; k < 3; ++k) {
        const auto x = fixed_point(positions[k].x, shift);
        const auto y = fixed_point(positions[k].y, shift);
        if (!x || !y) return std::nullopt;
        fx[k] = *x;
        fy[k] = *y;
    }
    // Twice the signed area: the opposite winding gives a negative value, collinear points zero.
    // Coordinates stay within 2^52, so neither the 64-bit differences nor the 128-bit products
    // overflow.
    const Wide area2 = Wide{fx[1] - fx[0]} * (fy[2] - fy[0]) - Wide{fy[1] - fy[0]} * (fx[2] - fx[0]);
    if (area2 < 1) return std::nullopt;

    TriangleSetup setup;
    // The shift rounds down, also for negative values. At 8 bits a maximum of 384 gives 512 >> 8 =
    // 2, which keeps pixel 1, whose centre is exactly 384; 383 gives 1 and drops it. The minimum
    // side may keep a column that is not covered, which the edge tests then exclude.
    setup.x0 = clamp_to((std::min({fx[0], fx[1], fx[2]}) - half) >> shift, clip.x0, clip.x1);
    setup.x1 = clamp_to((std::max({fx[0], fx[1], fx[2]}) + half) >> shift, clip.x0, clip.x1);
    setup.y0 = clamp_to((std::min({fy[0], fy[1], fy[2]}) - half) >> shift, clip.y0, clip.y1);
    setup.y1 = clamp_to((std::max({fy[0], fy[1], fy[2]}) + half) >> shift, clip.y0, clip.y1);
    if (setup.x1 - setup.x0 <= 0 || setup.y1 - setup.y0 <= 0) return std::nullopt;

    setup.inv_area = 1.0f / static_cast<float>(area2);
    if (std::isinf(setup.inv_area) || setup.inv_area == 0.0f) return std::nullopt;

    const Wide start_x = Wide{scale} * setup.x0 + half;
    const Wide start_y = Wide{scale} * setup.y0 + half;
    if (!fits_i64(start_x) || !fits_i64(start_y)) return std::nullopt;
    const auto edges = setup_edges(fx[0], fy[0], fx[1], fy[1], fx[2], fy[2], static_cast<std::int64_t>(start_x),
                                   static_cast<std::int64_t>(start_y), scale, setup.x1 - setup.x0, setup.y1 - setup.y0);
    if (!edges) return std::nullopt;
    setup.edges = edges->edges;
    setup.bias = edges->bias;
    return setup;
}

// floor(n / d) and ceil(n / d) of non-negative values.
std::uint64_t floor_quotient(std::uint64_t n, std::uint64_t d) { return n / d; }
std::uint64_t ceil_quotient(std::uint64_t n, std::uint64_t d) { return n / d + (n % d != 0 ? 1 : 0); }

}  // namespace

std::optional<std::int64_t> fixed_point(float v, int fractional_bits) {
    if (!std::isfinite(v)) return std::nullopt;
    // A float times this power of two is exact in double, so the truncation below is the only
    // rounding.
    const double scaled = static_cast<double>(v) * static_cast<double>(std::int64_t{1} << fractional_bits);
    if (std::fabs(scaled) > max_fixed_magnitude) return std::nullopt;
    return static_cast<std::int64_t>(scaled);  // truncation toward zero; in range after the test above
}

std::optional<EdgeSet> setup_edges(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                                   std::int64_t y2, std::int64_t start_x, std::int64_t start_y, std::int64_t step,
                                   std::int64_t width, std::int64_t height) {
    const std::int64_t xs[3] = {x0, x1, x2};
    const std::int64_t ys[3] = {y0, y1, y2};
    constexpr int from[3] = {1, 2, 0};
    constexpr int to[3] = {2, 0, 1};
    EdgeSet set;
    for (int k = 0; k < 3; ++k) {
        const auto edge =
            setup_edge(xs[from[k]], ys[from[k]], xs[to[k]], ys[to[k]], start_x, start_y, step, width, height);
        if (!edge) return std::nullopt;
        set.edges[k] = edge->first;
        set.bias[k] = edge->second;
    }
    return set;
}

std::optional<TriangleSetup> setup_triangle(PixelBox clip, const TrianglePositions& positions) {
    return setup_with_scale(clip, positions, 8);
}

std::optional<TriangleSetup> setup_large_triangle(PixelBox clip, const TrianglePositions& positions) {
    return setup_with_scale(clip, positions, 2);
}

std::array<std::uint64_t, 3> row_divisors(const TriangleSetup& setup) {
    std::array<std::uint64_t, 3> divisors{};
    for (int k = 0; k < 3; ++k) {
        const std::int64_t a = setup.edges[k].a;
        // Negating as unsigned also works for the lowest 64-bit value, whose magnitude 2^63 has no
        // signed form.
        const std::uint64_t magnitude = a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
        divisors[k] = magnitude == 0 ? 1 : magnitude;
    }
    return divisors;
}

// A column is covered when all three biased values are non-negative there, so each edge can only
// raise the start or lower the end. The divisors must come from the same steps.
std::optional<ColumnSpan> row_span(const EdgeTriple& steps, const EdgeTriple& biased_values,
                                   const std::array<std::uint64_t, 3>& divisors, std::int64_t width) {
    std::uint64_t start = 0;
    std::uint64_t end = width < 0 ? 0 : static_cast<std::uint64_t>(width);
    for (int k = 0; k < 3; ++k) {
        const std::int64_t e = biased_values[k];
        const std::int64_t a = steps[k];
        if (e < 0) {
            // The value starts negative and does not grow to the right, so no column of this row
            // can pass.
            if (a <= 0) return std::nullopt;
            // First column where the value reaches zero: e = -3 and a = 2 give ceil(3 / 2) = 2,
            // where the value is 1.
            start = std::max(start, ceil_quotient(0 - static_cast<std::uint64_t>(e), divisors[k]));
        } else if (a < 0) {
            // The last passing column is the floor, and one more makes the end exclusive: e = 7
            // and a = -3 give 2 + 1 = 3.
            end = std::min(end, floor_quotient(static_cast<std::uint64_t>(e), divisors[k]) + 1);
        }
    }
    if (start >= end) return std::nullopt;
    return ColumnSpan{static_cast<std::int64_t>(start), static_cast<std::int64_t>(end)};
}

}  // namespace tarvel::raster
