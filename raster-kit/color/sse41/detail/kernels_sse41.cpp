// The SSE4.1 level's run kernels: two pixels per step (four for a colour of alpha 0), the rest one at
// a time with the scalar rules, which give the same bytes.
#include "raster-kit/color/detail/kernels.hpp"
#include "raster-kit/color/detail/vector_pixels.hpp"

namespace tarvel::raster::detail {

// The instruction set is switched on function by function, so the rest of the file stays at the
// build's baseline. A caller must know the processor has SSE4.1 before it enters one of these
// functions.
#define TARVEL_SSE41 [[gnu::target("sse4.1,ssse3")]]

TARVEL_SSE41 void Sse41Kernels::blend_run(Pixel* run, std::size_t n, Pixel colour) {
    std::size_t i = 0;
    // A source of alpha 0 leaves the destination at full weight, so source-over shrinks to a byte
    // addition. It must saturate: 200 + 100 has to give 255, where a wrapping add would give 44.
    if (alpha(colour) == 0) {
        const __m128i add = _mm_set1_epi32(static_cast<int>(colour));
        for (; i + 4 <= n; i += 4) {
            auto* p = reinterpret_cast<__m128i*>(run + i);
            _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), add));
        }
    } else {
        const Pixel pair[2] = {colour, colour};
        const __m128i s16 = load2(pair);
        for (; i + 2 <= n; i += 2) store2(run + i, over_lanes(s16, load2(run + i)));
    }
    for (; i < n; ++i) run[i] = source_over(colour, run[i]);
}

TARVEL_SSE41 void Sse41Kernels::gradient_run(Pixel tint, GradientState& state, Pixel* run, std::size_t n) {
    std::size_t i = 0;
    const Pixel tints[2] = {tint, tint};
    const __m128i t16 = load2(tints);
    __m128 current = lanes_ps(state.current);
    const __m128 step = lanes_ps(state.step);
    for (; i + 2 <= n; i += 2) {
        const __m128 second = _mm_add_ps(current, step);
        // The largest product of two channels, 255 × 255 = 65025, still fits an unsigned 16-bit
        // lane, so keeping only the low half loses nothing.
        const __m128i m = div255_lanes(_mm_mullo_epi16(quantise_pair(current, second), t16));
        store2(run + i, over_lanes(m, load2(run + i)));
        // Two separate additions, not one of twice the step, so the floats round exactly as they
        // do when advancing pixel by pixel.
        current = _mm_add_ps(second, step);
    }
    // The state must be stored before the tail, because gradient_pixel carries on from it for an
    // odd last pixel.
    _mm_storeu_ps(state.current.lane, current);
    for (; i < n; ++i) run[i] = gradient_pixel(tint, state, run[i]);
}

TARVEL_SSE41 void Sse41Kernels::tinted_copy(const Pixel* source, Pixel tint, Pixel* destination, std::size_t n) {
    std::size_t i = 0;
    const Pixel tints[2] = {tint, tint};
    const __m128i t16 = load2(tints);
    for (; i + 2 <= n; i += 2) {
        const __m128i m = div255_lanes(_mm_mullo_epi16(load2(source + i), t16));
        store2(destination + i, over_lanes(m, load2(destination + i)));
    }
    for (; i < n; ++i) destination[i] = source_over(modulate(source[i], tint), destination[i]);
}

TARVEL_SSE41 void Sse41Kernels::composite(const Pixel* source, Pixel* destination, std::size_t n) {
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) store2(destination + i, over_lanes(load2(source + i), load2(destination + i)));
    for (; i < n; ++i) destination[i] = source_over(source[i], destination[i]);
}

#undef TARVEL_SSE41

}  // namespace tarvel::raster::detail
