#pragma once
// The integer rules every pixel write follows: premultiplied 8-bit channels, alpha in the fourth byte,
// one rule per operation so that all processor levels and all paths produce the same bytes.
//
// A `Pixel` is the four bytes of a pixel in memory order read as one little-endian word: byte 0 in the
// low bits, alpha in the top byte.

#include <cstdint>

namespace tarvel::raster {

using Pixel = std::uint32_t;

inline constexpr Pixel opaque_white = 0xFFFFFFFFu;

[[nodiscard]] constexpr std::uint32_t channel(Pixel p, int k) { return (p >> (8 * k)) & 0xFFu; }
[[nodiscard]] constexpr std::uint32_t alpha(Pixel p) { return p >> 24; }

[[nodiscard]] constexpr Pixel pack_pixel(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3) {
    return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

// Exchanges bytes 0 and 2: the renderer's one conversion into B,G,R output order.
[[nodiscard]] constexpr Pixel swap_red_blue(Pixel p) {
    return (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
}

// x / 255 rounded to nearest for a product of two bytes (0..65025). The three forms agree over that
// range; the vector kernels use the multiply-high one, the scalar code the shift one.
[[nodiscard]] constexpr std::uint32_t div255(std::uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }
[[nodiscard]] constexpr std::uint32_t div255_multiply_high(std::uint32_t x) { return ((x + 128) * 257) >> 16; }
[[nodiscard]] constexpr std::uint32_t div255_multiply(std::uint32_t x) { return (x * 257 + 32896) >> 16; }

// Premultiplied "over": each byte, alpha included, is min(255, S + div255(D × (255 − S alpha))).
// A source of alpha 0 still adds its colour bytes, which is how additive glyph edges arrive.
[[nodiscard]] constexpr Pixel source_over(Pixel source, Pixel destination) {
    const std::uint32_t source_alpha = alpha(source);
    if (source_alpha == 255) return source;
    const std::uint32_t keep = 255 - source_alpha;
    Pixel out = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t sum = channel(source, k) + div255(channel(destination, k) * keep);
        out |= (sum > 255 ? 255u : sum) << (8 * k);
    }
    return out;
}

// Per-byte product of two colours: tinting a texel by a vertex colour.
[[nodiscard]] constexpr Pixel modulate(Pixel a, Pixel b) {
    Pixel out = 0;
    for (int k = 0; k < 4; ++k) out |= div255(channel(a, k) * channel(b, k)) << (8 * k);
    return out;
}

// A channel on the 0..1 scale to a byte, rounding half up; above 1 gives 255, negative or NaN gives 0.
[[nodiscard]] constexpr std::uint8_t quantise_unit(float c) {
    if (c > 1.0f) return 255;
    if (!(c > 0.0f)) return 0;
    return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

// A byte on the 0..1 scale, the one conversion the interpolators start from (a true division).
[[nodiscard]] constexpr float unit_from_byte(std::uint32_t byte) { return static_cast<float>(byte) / 255.0f; }

}  // namespace tarvel::raster
