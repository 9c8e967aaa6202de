#pragma once
// The run kernels that carry the renderer's pixel traffic, one set per processor level. Each level's set
// is a struct of static functions so that a mesh loop compiled for that level calls only its own kernels.
// All sets write the same bytes as the scalar one.

#include <cstddef>
#include <span>

#include "raster-kit/color/detail/lanes.hpp"
#include "raster-kit/surface/pixel.hpp"
#include "raster-kit/surface/simd_level.hpp"

namespace tarvel::raster {

// dst[i] = source_over(modulate(src[i], tint), dst[i]); runs of different lengths are a fatal stop.
void tinted_copy_span(SimdLevel level, std::span<const Pixel> source, Pixel tint, std::span<Pixel> destination);

// dst = source_over(modulate(quantise(current), tint), dst), current += step, pixel after pixel.
void tinted_gradient_span(SimdLevel level, Pixel tint, GradientState& state, std::span<Pixel> destination);

// dst[i] = source_over(src[i], dst[i]): compositing layers into tiles and tiles onto the target.
void composite_rows(SimdLevel level, std::span<const Pixel> source, std::span<Pixel> destination);

// dst[i] = source_over(colour, dst[i]) over one run: a translucent solid colour.
void solid_blend_span(SimdLevel level, std::span<Pixel> run, Pixel colour);

namespace detail {

struct ScalarKernels {
    static void fill_run(Pixel* run, std::size_t n, Pixel colour);
    static void fill_rect_run(Pixel* run, std::size_t n, Pixel colour);
    static void blend_run(Pixel* run, std::size_t n, Pixel colour);
    static void gradient_run(Pixel tint, GradientState& state, Pixel* run, std::size_t n);
    static void tinted_copy(const Pixel* source, Pixel tint, Pixel* destination, std::size_t n);
    static void composite(const Pixel* source, Pixel* destination, std::size_t n);
};

// The SSE4.1 level stores opaque runs with the scalar loops; everything else is two pixels a step.
struct Sse41Kernels {
    static void fill_run(Pixel* run, std::size_t n, Pixel colour) { ScalarKernels::fill_run(run, n, colour); }
    static void fill_rect_run(Pixel* run, std::size_t n, Pixel colour) { ScalarKernels::fill_rect_run(run, n, colour); }
    static void blend_run(Pixel* run, std::size_t n, Pixel colour);
    static void gradient_run(Pixel tint, GradientState& state, Pixel* run, std::size_t n);
    static void tinted_copy(const Pixel* source, Pixel tint, Pixel* destination, std::size_t n);
    static void composite(const Pixel* source, Pixel* destination, std::size_t n);
};

struct Avx2Kernels {
    static void fill_run(Pixel* run, std::size_t n, Pixel colour);
    static void fill_rect_run(Pixel* run, std::size_t n, Pixel colour);
    static void blend_run(Pixel* run, std::size_t n, Pixel colour);
    static void gradient_run(Pixel tint, GradientState& state, Pixel* run, std::size_t n);
    static void tinted_copy(const Pixel* source, Pixel tint, Pixel* destination, std::size_t n);
    static void composite(const Pixel* source, Pixel* destination, std::size_t n);
};

// The one-pixel step of a gradient run, shared by every level's tail.
[[gnu::always_inline]] inline Pixel gradient_pixel(Pixel tint, GradientState& state, Pixel destination) {
    const Pixel out = source_over(modulate(quantise_lanes(state.current), tint), destination);
    state.current = state.current + state.step;
    return out;
}

}  // namespace detail
}  // namespace tarvel::raster
