// The AVX2 level's run kernels: four pixels per step (eight for a colour of alpha 0, thirty-two for
// opaque stores), the rest one at a time with the scalar rules, which give the same bytes.
#include "raster-kit/color/detail/kernels.hpp"
#include "raster-kit/color/detail/vector_pixels.hpp"

namespace tarvel::raster::detail {

// Enables AVX2 for single functions, so the file needs no build-wide flag; they may run only on a
// processor that has AVX2.
#define TARVEL_AVX2 [[gnu::target("avx2")]]

namespace {

// Returns how many pixels it wrote, a multiple of 32, so the caller can continue from there. A run
// of 70 gives 64 and leaves 6; a run under 32 gives 0.
TARVEL_AVX2 std::size_t store_32_at_a_time(Pixel* run, std::size_t n, Pixel colour) {
    const __m256i fill = _mm256_set1_epi32(static_cast<int>(colour));
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        auto* p = reinterpret_cast<__m256i*>(run + i);
        // The unaligned store form lets a run start at any pixel.
        _mm256_storeu_si256(p, fill);
        _mm256_storeu_si256(p + 1, fill);
        _mm256_storeu_si256(p + 2, fill);
        _mm256_storeu_si256(p + 3, fill);
    }
    return i;
}

}  // namespace

TARVEL_AVX2 void Avx2Kernels::fill_run(Pixel* run, std::size_t n, Pixel colour) {
    for (std::size_t i = store_32_at_a_time(run, n, colour); i < n; ++i) run[i] = colour;
}

TARVEL_AVX2 void Avx2Kernels::fill_rect_run(Pixel* run, std::size_t n, Pixel colour) {
    std::size_t i = store_32_at_a_time(run, n, colour);
    const __m128i fill = _mm_set1_epi32(static_cast<int>(colour));
    // Of the 6 pixels left from a run of 70, this loop writes 4 and the next one 2.
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(run + i), fill);
    for (; i < n; ++i) run[i] = colour;
}

TARVEL_AVX2 void Avx2Kernels::blend_run(Pixel* run, std::size_t n, Pixel colour) {
    std::size_t i = 0;
    // With alpha 0 the destination is kept in full, so the blend reduces to a saturating byte add,
    // which needs no widening to 16 bits.
    if (alpha(colour) == 0) {
        const __m256i add = _mm256_set1_epi32(static_cast<int>(colour));
        for (; i + 8 <= n; i += 8) {
            auto* p = reinterpret_cast<__m256i*>(run + i);
            _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_loadu_si256(p), add));
        }
    } else {
        const Pixel four[4] = {colour, colour, colour, colour};
        // The colour is the same for the whole run, so it is widened once, outside the loop.
        const __m256i s16 = load4(four);
        for (; i + 4 <= n; i += 4) store4(run + i, over_lanes(s16, load4(run + i)));
    }
    for (; i < n; ++i) run[i] = source_over(colour, run[i]);
}

TARVEL_AVX2 void Avx2Kernels::gradient_run(Pixel tint, GradientState& state, Pixel* run, std::size_t n) {
    std::size_t i = 0;
    const Pixel tints[4] = {tint, tint, tint, tint};
    const __m256i t16 = load4(tints);
    __m128 current = lanes_ps(state.current);
    const __m128 step = lanes_ps(state.step);
    // The four colours come from repeated addition, as in the scalar loop. Computing current + 3 *
    // step instead could round differently and change bytes.
    for (; i + 4 <= n; i += 4) {
        const __m128 c1 = _mm_add_ps(current, step);
        const __m128 c2 = _mm_add_ps(c1, step);
        const __m128 c3 = _mm_add_ps(c2, step);
        // A product of two bytes is at most 65025, so the low 16 bits that the multiply keeps hold
        // all of it.
        const __m256i m = div255_lanes(_mm256_mullo_epi16(quantise_four(current, c1, c2, c3), t16));
        store4(run + i, over_lanes(m, load4(run + i)));
        current = _mm_add_ps(c3, step);
    }
    // Must come before the tail, because gradient_pixel reads and advances state.current. It also
    // leaves the ramp in place for the next run when the tail is empty.
    _mm_storeu_ps(state.current.lane, current);
    for (; i < n; ++i) run[i] = gradient_pixel(tint, state, run[i]);
}

TARVEL_AVX2 void Avx2Kernels::tinted_copy(const Pixel* source, Pixel tint, Pixel* destination, std::size_t n) {
    std::size_t i = 0;
    const Pixel tints[4] = {tint, tint, tint, tint};
    const __m256i t16 = load4(tints);
    for (; i + 4 <= n; i += 4) {
        // The tint scales alpha along with colour, so the blend below uses the tinted alpha.
        const __m256i m = div255_lanes(_mm256_mullo_epi16(load4(source + i), t16));
        store4(destination + i, over_lanes(m, load4(destination + i)));
    }
    for (; i < n; ++i) destination[i] = source_over(modulate(source[i], tint), destination[i]);
}

TARVEL_AVX2 void Avx2Kernels::composite(const Pixel* source, Pixel* destination, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(destination + i, over_lanes(load4(source + i), load4(destination + i)));
    // Finishes the up to three pixels that do not fill a step.
    for (; i < n; ++i) destination[i] = source_over(source[i], destination[i]);
}

#undef TARVEL_AVX2

}  // namespace tarvel::raster::detail
