#pragma once
// The rectangle fast path: when a uniformly coloured triangle and the next one form an axis-aligned
// rectangle, the mesh loop fills the box directly, with the coverage the two triangles would have had
// (a pixel belongs when its centre lies in (min, max] on both axes). A texture mapped one texel per
// pixel onto pixel centres is copied row by row instead of sampled.

#include <cmath>
#include <optional>

#include "raster-kit/raster/detail/triangle_job.hpp"
#include "raster-kit/surface/detail/float_rules.hpp"
#include "raster-kit/texture/raster_texture.hpp"

namespace tarvel::raster {

// A triangle's vertices as the rectangle test compares them: positions with the mesh offset applied.
using QuadTriangle = std::array<Vertex, 3>;

// Whether two triangles are one axis-aligned rectangle with u growing with x, v with y, one colour,
// and a diagonal as their shared side. `bounds` are the first triangle's.
[[nodiscard]] bool is_axis_aligned_quad(const FloatBounds& bounds, const QuadTriangle& first, const QuadTriangle& next);

// The rectangle's pixel range in the clip box; none when a bound is not finite or the range is empty.
[[nodiscard]] std::optional<PixelBox> rect_pixel_range(const TriangleJob& job);

namespace detail {

// Where the rectangle's texture block starts when it maps texels one to one onto pixels.
struct TexelBlock {
    std::size_t column = 0;
    std::size_t row = 0;
};

struct RectSampling {
    float u_first = 0.0f;
    float v_first = 0.0f;
    float u_step = 0.0f;
    float v_step = 0.0f;
    std::optional<TexelBlock> aligned;
};

[[nodiscard]] RectSampling rect_sampling(const TriangleJob& job, const RasterTexture& texture, const PixelBox& range);

}  // namespace detail

// Hands each row of the rectangle's range to `run(row pointer, n, solid colour)`.
template <class Run>
[[gnu::always_inline]] inline void fill_rect_rows(const SurfaceView& target, const TriangleJob& job, Run run) {
    const auto range = rect_pixel_range(job);
    if (!range) return;
    const auto n = static_cast<std::size_t>(range->x1 - range->x0);
    for (std::int64_t y = range->y0; y < range->y1; ++y) run(pixel_at(target, range->x0, y), n, job.solid);
}

template <class Kernels>
[[gnu::always_inline]] inline void fill_rect_solid_opaque(const SurfaceView& target, const TriangleJob& job) {
    fill_rect_rows(target, job, Kernels::fill_rect_run);
}

template <class Kernels>
[[gnu::always_inline]] inline void fill_rect_solid_blend(const SurfaceView& target, const TriangleJob& job) {
    fill_rect_rows(target, job, Kernels::blend_run);
}

template <class Kernels>
[[gnu::always_inline]] inline void fill_rect_textured(const SurfaceView& target, const RasterTexture& texture,
                                                      const TriangleJob& job) {
    const auto range = rect_pixel_range(job);
    if (!range) return;
    const auto n = static_cast<std::size_t>(range->x1 - range->x0);
    const detail::RectSampling sampling = detail::rect_sampling(job, texture, *range);
    if (sampling.aligned) {
        for (std::int64_t k = 0; k < range->y1 - range->y0; ++k) {
            const Pixel* source = texture.pixels.data() +
                                  (sampling.aligned->row + static_cast<std::size_t>(k)) * texture.width +
                                  sampling.aligned->column;
            Kernels::tinted_copy(source, job.tint, pixel_at(target, range->x0, range->y0 + k), n);
        }
        return;
    }
    float v = sampling.v_first;
    for (std::int64_t y = range->y0; y < range->y1; ++y) {
        Pixel* row = pixel_at(target, range->x0, y);
        float u = sampling.u_first;
        for (std::size_t i = 0; i < n; ++i) {
            row[i] = source_over(modulate(sample_texture(texture, u, v), job.tint), row[i]);
            u = u + sampling.u_step;
        }
        v = v + sampling.v_step;
    }
}

}  // namespace tarvel::raster
