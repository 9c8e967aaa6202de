#pragma once
// The pixel rules on 16-bit lanes, for the SSE4.1 and AVX2 kernels: bytes widened in memory order,
// products divided by 255 as ((t + 128) × 257) >> 16 with a multiply-high, narrowed with unsigned
// saturation (never reached: every quotient is at most 255), colours added with byte saturation.
// Included only by the files of those levels; every function carries its level's target.

#include <immintrin.h>

#include "raster-kit/color/detail/lanes.hpp"

namespace tarvel::raster::detail {

#define TARVEL_SSE41 [[gnu::target("sse4.1,ssse3"), gnu::always_inline]] inline
#define TARVEL_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

// Two pixels (8 bytes, 8 lanes).
TARVEL_SSE41 __m128i div255_lanes(__m128i t) {
    return _mm_mulhi_epu16(_mm_add_epi16(t, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}
// Each pixel's alpha lane repeated over its four lanes.
TARVEL_SSE41 __m128i alpha_lanes(__m128i p16) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p16, 0xFF), 0xFF); }

TARVEL_SSE41 __m128i over_lanes(__m128i s16, __m128i d16) {
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), alpha_lanes(s16));
    const __m128i d = div255_lanes(_mm_mullo_epi16(d16, keep));
    return _mm_adds_epu8(_mm_packus_epi16(d, d), _mm_packus_epi16(s16, s16));  // low 8 bytes valid
}

TARVEL_SSE41 __m128i load2(const Pixel* p) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
TARVEL_SSE41 void store2(Pixel* p, __m128i bytes) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes); }

// Four quantised colours as the bytes of two pixels' worth of lanes each: lanes 0..3 of `a` and `b`.
// quantise_unit on four lanes: clamped to 0..1 first (the maximum's NaN rule gives 0), then scaled.
TARVEL_SSE41 __m128i quantise_sse41(__m128 c) {
    const __m128 clamped = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}
TARVEL_SSE41 __m128i quantise_pair(__m128 a, __m128 b) {
    return _mm_packs_epi32(quantise_sse41(a), quantise_sse41(b));  // 8 lanes of 16 bits
}

TARVEL_SSE41 __m128 lanes_ps(const Lanes4& l) { return _mm_loadu_ps(l.lane); }

// Four pixels (16 bytes, 16 lanes).
TARVEL_AVX2 __m256i div255_lanes(__m256i t) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(t, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}
TARVEL_AVX2 __m256i alpha_lanes(__m256i p16) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p16, 0xFF), 0xFF); }
TARVEL_AVX2 __m128i narrow(__m256i lanes) {
    return _mm_packus_epi16(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
}
TARVEL_AVX2 __m128i over_lanes(__m256i s16, __m256i d16) {
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha_lanes(s16));
    return _mm_adds_epu8(narrow(div255_lanes(_mm256_mullo_epi16(d16, keep))), narrow(s16));
}
TARVEL_AVX2 __m256i load4(const Pixel* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
TARVEL_AVX2 void store4(Pixel* p, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes); }

TARVEL_AVX2 __m128i quantise_avx2(__m128 c) {
    const __m128 clamped = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}
TARVEL_AVX2 __m256i quantise_four(__m128 a, __m128 b, __m128 c, __m128 d) {
    return _mm256_set_m128i(_mm_packs_epi32(quantise_avx2(c), quantise_avx2(d)),
                            _mm_packs_epi32(quantise_avx2(a), quantise_avx2(b)));
}

#undef TARVEL_SSE41
#undef TARVEL_AVX2

}  // namespace tarvel::raster::detail
