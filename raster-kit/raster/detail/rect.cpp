/*
 * The code here decides whether two triangles can be filled as one rectangle, which pixels it
 * covers and how its texture is sampled. The recognition test works on corner numbers gathered in
 * bit sets. For a textured rectangle, the box from rect_pixel_range goes on to rect_sampling,
 * which relies on it being non-empty. No state is kept between calls.
 */
#include "raster-kit/raster/detail/rect.hpp"

#include "base-core/checked_math.hpp"

namespace tarvel::raster {

namespace {

struct UvExtent {
    float u_min;
    float u_max;
    float v_min;
    float v_max;
};

// Three vertices are enough for the whole rectangle, because a triangle on three of its corners
// reaches both extremes of u and v.
UvExtent uv_extent(const Lanes2& a, const Lanes2& b, const Lanes2& c) {
    return {min_passing_nan(min_passing_nan(a.lane[0], b.lane[0]), c.lane[0]),
            max_passing_nan(max_passing_nan(a.lane[0], b.lane[0]), c.lane[0]),
            min_passing_nan(min_passing_nan(a.lane[1], b.lane[1]), c.lane[1]),
            max_passing_nan(max_passing_nan(a.lane[1], b.lane[1]), c.lane[1])};
}

// Corner number of a vertex: bit 0 for max x, bit 1 for max y; none when it is not on a corner or its
// texture coordinates or colour do not follow the rectangle's.
std::optional<int> corner_of(const Vertex& vertex, const FloatBounds& bounds, const UvExtent& uv, Pixel colour) {
    // Comparisons are exact, with no tolerance. With bounds from 0 to 8, vertex (8, 0) is corner 1
    // and (0, 8) is corner 2; a NaN position equals neither bound and is rejected.
    const bool at_max_x = vertex.x == bounds.max_x;
    const bool at_max_y = vertex.y == bounds.max_y;
    if (!at_max_x && vertex.x != bounds.min_x) return std::nullopt;
    if (!at_max_y && vertex.y != bounds.min_y) return std::nullopt;
    if (vertex.u != (at_max_x ? uv.u_max : uv.u_min)) return std::nullopt;
    if (vertex.v != (at_max_y ? uv.v_max : uv.v_min)) return std::nullopt;
    if (vertex.colour != colour) return std::nullopt;
    return (at_max_x ? 1 : 0) | (at_max_y ? 2 : 0);
}

// Bit set of the corners a triangle names; none unless they are three different corners.
std::optional<unsigned> triangle_corners(const QuadTriangle& triangle, const FloatBounds& bounds, const UvExtent& uv,
                                         Pixel colour) {
    unsigned set = 0;
    for (const Vertex& vertex : triangle) {
        const auto corner = corner_of(vertex, bounds, uv, colour);
        // A corner named twice means that the triangle has no area, so it cannot be half of a
        // rectangle.
        if (!corner || (set & (1u << *corner)) != 0) return std::nullopt;
        set |= 1u << *corner;
    }
    return set;
}

// One formula serves both ends: 0.5 gives 1, the first column whose centre lies beyond the bound,
// and 2.5 gives 3, the exclusive end that keeps column 2.
std::int64_t rounded_edge(float bound) { return truncate_to_i64(static_cast<double>(bound) + 0.5); }

}  // namespace

bool is_axis_aligned_quad(const FloatBounds& bounds, const QuadTriangle& first, const QuadTriangle& next) {
    const UvExtent uv = uv_extent({{first[0].u, first[0].v}}, {{first[1].u, first[1].v}}, {{first[2].u, first[2].v}});
    const Pixel colour = first[0].colour;
    const auto a = triangle_corners(first, bounds, uv, colour);
    const auto b = triangle_corners(next, bounds, uv, colour);
    // Each set holds three corners, so once the union has all four, exactly two are shared.
    if (!a || !b || (*a | *b) != 0xFu) return false;
    const unsigned shared = *a & *b;
    // Corners 0 and 3, or 1 and 2, are opposite. Sets 0b0111 and 0b1011 share 0b0011, a side, and
    // are refused because such triangles overlap.
    return shared == 0b1001u || shared == 0b0110u;
}

std::optional<PixelBox> rect_pixel_range(const TriangleJob& job) {
    const FloatBounds& b = job.bounds;
    // This has to come before the conversion to integers, which has no meaningful result for NaN
    // or infinity.
    if (!std::isfinite(b.min_x) || !std::isfinite(b.min_y) || !std::isfinite(b.max_x) || !std::isfinite(b.max_y)) {
        return std::nullopt;
    }
    // The half is added in f64, where it is exact: in f32, 0.49999997 + 0.5 rounds up to 1 and would
    // drop a column whose centre the two triangles cover.
    const PixelBox range{std::max(rounded_edge(b.min_x), job.clip.x0), std::max(rounded_edge(b.min_y), job.clip.y0),
                         std::min(rounded_edge(b.max_x), job.clip.x1), std::min(rounded_edge(b.max_y), job.clip.y1)};
    // Bounds of 0.6 and 1.4 both round to 1, so a rectangle that lies between two centres ends
    // here.
    if (range.x0 >= range.x1 || range.y0 >= range.y1) return std::nullopt;
    return range;
}

namespace detail {

namespace {

// The first sample's column or row when it sits on a texel centre and stays there across `count`
// pixels of a step within 0.01 texel of one.
std::optional<std::size_t> aligned_start(float first, float step, std::size_t count) {
    const float start = std::floor(first);
    // The error grows with each pixel: a step of 1.001 drifts 0.007 over 8 pixels and passes, but
    // 0.011 over 12 and fails. The count must be at least 1, since count - 1 is unsigned.
    const float drift = static_cast<float>(count - 1) * std::fabs(step - 1.0f);
    // Written as a negation so that a NaN fails the test too.
    if (!(std::fabs(first - start - 0.5f) + drift < 0.01f)) return std::nullopt;
    return static_cast<std::size_t>(base::saturating_cast<std::uint64_t>(start));
}

std::optional<TexelBlock> texel_block(float t_u, float t_v, float m_u, float m_v, float s_u, float s_v,
                                      const RasterTexture& texture, std::size_t columns, std::size_t rows) {
    for (const float value : {t_u, t_v, m_u, m_v, s_u, s_v}) {
        if (!std::isfinite(value)) return std::nullopt;
    }
    // Negative coordinates would need the wrap rule, which a plain copy does not apply; ruling
    // them out also keeps the later conversion to an unsigned index valid.
    for (const float value : {t_u, t_v, m_u, m_v}) {
        if (value < 0.0f) return std::nullopt;
    }
    if (!(std::fabs(s_u - 1.0f) < 0.01f) || !(std::fabs(s_v - 1.0f) < 0.01f)) return std::nullopt;
    const auto column = aligned_start(t_u, s_u, columns);
    const auto row = aligned_start(t_v, s_v, rows);
    if (!column || !row) return std::nullopt;
    // Checked sums keep a huge start from wrapping round to a small end that would pass the size
    // test.
    const auto column_end = base::checked_add(*column, columns);
    const auto row_end = base::checked_add(*row, rows);
    const auto area = base::checked_mul(texture.width, texture.height);
    if (!column_end || !row_end || !area) return std::nullopt;
    // The copy reads texture memory directly, so the whole block must lie inside: column 5 with 8
    // columns ends at 13, which fits a width of 64.
    if (*column_end > texture.width || *row_end > texture.height || *area > texture.pixels.size()) return std::nullopt;
    return TexelBlock{*column, *row};
}

}  // namespace

RectSampling rect_sampling(const TriangleJob& job, const RasterTexture& texture, const PixelBox& range) {
    const UvExtent uv = uv_extent(job.uv0, job.uv1, job.uv2);
    const FloatBounds& b = job.bounds;
    RectSampling s;
    // The divisions need a rectangle with extent on both axes, which a non-empty pixel range
    // guarantees.
    s.u_step = (uv.u_max - uv.u_min) / (b.max_x - b.min_x);
    s.v_step = (uv.v_max - uv.v_min) / (b.max_y - b.min_y);
    // This is how far clipping cut into the rectangle: a clip at 10 with a left bound of 2 gives
    // 8. A bound of 10.25 with first column 10 would give -0.25 and is held at 0.
    const float into_x = max_passing_nan(static_cast<float>(range.x0) - b.min_x, 0.0f);
    const float into_y = max_passing_nan(static_cast<float>(range.y0) - b.min_y, 0.0f);
    // Half a step moves from the pixel's edge to its centre. With a step of 1/64 and u_min of
    // 5/64, the first sample is 5.5/64.
    s.u_first = 0.5f * s.u_step + (into_x * s.u_step + uv.u_min);
    s.v_first = 0.5f * s.v_step + (into_y * s.v_step + uv.v_min);
    const float tw = texture.width_f;
    const float th = texture.height_f;
    // Multiplying by the texture size turns these values into texel units, in which one texel per
    // pixel means a step of 1.
    s.aligned =
        texel_block(s.u_first * tw, s.v_first * th, uv.u_max * tw, uv.v_max * th, s.u_step * tw, s.v_step * th, texture,
                    static_cast<std::size_t>(range.x1 - range.x0), static_cast<std::size_t>(range.y1 - range.y0));
    return s;
}

}  // namespace detail
}  // namespace tarvel::raster
