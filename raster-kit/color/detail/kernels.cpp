/*
 * Holds the portable one-pixel-at-a-time kernels and the span functions that choose a kernel set
 * for a processor level. A span function checks lengths where it takes two runs, then hands a
 * generic lambda to the dispatcher, which calls it with an object of the chosen set. The scalar
 * loops define the result for a pixel, and the wider sets must match them byte for byte.
 */
#include "raster-kit/color/detail/kernels.hpp"

#include "base-core/invariant.hpp"
#include "raster-kit/surface/fatal_text.hpp"

namespace tarvel::raster {

namespace detail {

void ScalarKernels::fill_run(Pixel* run, std::size_t n, Pixel colour) {
    for (std::size_t i = 0; i < n; ++i) run[i] = colour;
}

void ScalarKernels::fill_rect_run(Pixel* run, std::size_t n, Pixel colour) { fill_run(run, n, colour); }

void ScalarKernels::blend_run(Pixel* run, std::size_t n, Pixel colour) {
    for (std::size_t i = 0; i < n; ++i) run[i] = source_over(colour, run[i]);
}

void ScalarKernels::gradient_run(Pixel tint, GradientState& state, Pixel* run, std::size_t n) {
    // Each call advances state by one step, so pixels must be visited in order, once each.
    for (std::size_t i = 0; i < n; ++i) run[i] = gradient_pixel(tint, state, run[i]);
}

void ScalarKernels::tinted_copy(const Pixel* source, Pixel tint, Pixel* destination, std::size_t n) {
    // The tint is applied first, since the blend needs the alpha that results from it.
    for (std::size_t i = 0; i < n; ++i) destination[i] = source_over(modulate(source[i], tint), destination[i]);
}

void ScalarKernels::composite(const Pixel* source, Pixel* destination, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) destination[i] = source_over(source[i], destination[i]);
}

}  // namespace detail

namespace {

// The kernels take a single length for both runs, so a shorter run would be accessed past its end
// if a mismatch got through.
void require_equal_runs(std::size_t source, std::size_t destination) {
    if (source != destination) base::invariant_failure(fatal_text::run_length_mismatch);
}

// Calls `Kernel` of the set that `level` names; the level is tested once per run.
template <class Call>
void with_kernels(SimdLevel level, Call call) {
    // The set objects are empty and serve only to pick a type: the lambda is instantiated once per
    // set, so its kernel call is bound at compile time.
    switch (level) {
        case SimdLevel::scalar:
            return call(detail::ScalarKernels{});
        case SimdLevel::sse41:
            return call(detail::Sse41Kernels{});
        case SimdLevel::avx2:
            return call(detail::Avx2Kernels{});
    }
    // Reached only when level matches none of the cases, since each of them returns. It therefore
    // needs a processor with AVX2.
    call(detail::Avx2Kernels{});  // any other value is the widest level
}

}  // namespace

void tinted_copy_span(SimdLevel level, std::span<const Pixel> source, Pixel tint, std::span<Pixel> destination) {
    require_equal_runs(source.size(), destination.size());
    with_kernels(
        level, [&](auto kernels) { kernels.tinted_copy(source.data(), tint, destination.data(), destination.size()); });
}

// There is only one run, so no lengths need comparing; state is passed by reference and leaves
// advanced past the run.
void tinted_gradient_span(SimdLevel level, Pixel tint, GradientState& state, std::span<Pixel> destination) {
    with_kernels(level,
                 [&](auto kernels) { kernels.gradient_run(tint, state, destination.data(), destination.size()); });
}

void composite_rows(SimdLevel level, std::span<const Pixel> source, std::span<Pixel> destination) {
    require_equal_runs(source.size(), destination.size());
    with_kernels(level,
                 [&](auto kernels) { kernels.composite(source.data(), destination.data(), destination.size()); });
}

void solid_blend_span(SimdLevel level, std::span<Pixel> run, Pixel colour) {
    with_kernels(level, [&](auto kernels) { kernels.blend_run(run.data(), run.size(), colour); });
}

}  // namespace tarvel::raster
