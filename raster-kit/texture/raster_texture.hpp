#pragma once
// The renderer's converted copy of one toolkit texture, and how the mesh rasterizer samples it: nearest
// or linear filter; clamp, repeat or mirrored-repeat wrap.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "raster-kit/surface/frame.hpp"
#include "raster-kit/surface/pixel.hpp"

namespace tarvel::raster {

// Pixels premultiplied, in output byte order, row-major; first_pixel always equals pixels[0].
struct RasterTexture {
    std::vector<Pixel> pixels;
    std::size_t width = 0;
    std::size_t height = 0;
    float width_f = 0.0f;
    float height_f = 0.0f;
    SamplingOptions options;
    Pixel first_pixel = 0;
    std::int32_t max_x = 0;  // width - 1
    std::int32_t max_y = 0;  // height - 1
};

// Hashes texture keys with a per-process random key, so nothing can depend on the maps' order.
struct TextureKeyHash {
    std::size_t operator()(const TextureKey& key) const noexcept;
};

using TextureStore = std::unordered_map<TextureKey, RasterTexture, TextureKeyHash>;

// Builds a texture from a whole image (at least one pixel, size checked by the caller), converting
// to output order when `swap_rb` is set.
[[nodiscard]] RasterTexture make_raster_texture(const Image& image, SamplingOptions options, bool swap_rb);

// One pixel, in the stored byte order, at normalised coordinates (u, v). Inline so that each processor
// level's span routines carry their own copy, compiled for that level.
[[nodiscard, gnu::always_inline]] inline Pixel sample_texture(const RasterTexture& texture, float u, float v);

namespace detail {

[[nodiscard, gnu::always_inline]] inline float wrap_unit(float t, std::uint8_t wrap) {
    if (wrap == wrap_repeat) {
        float r = t - std::trunc(t);
        if (r < 0.0f) r += 1.0f;
        return r;
    }
    if (wrap == wrap_mirrored_repeat) {
        float r = t - 2.0f * std::trunc(t / 2.0f);
        if (r < 0.0f) r += 2.0f;
        if (r > 1.0f) r = 2.0f - r;
        return r;
    }
    // A NaN coordinate clamps to the first edge, like a minimum and maximum that pass over NaN.
    if (!(t > 0.0f)) return 0.0f;
    return t < 1.0f ? t : 1.0f;
}

// Float to i32 by `round` (trunc or floor), NaN giving 0 and saturating at the ends.
template <class Round>
[[nodiscard, gnu::always_inline]] inline std::int32_t to_i32(float value, Round round) {
    if (std::isnan(value)) return 0;
    const float r = round(value);
    if (r <= -2147483648.0f) return INT32_MIN;
    if (r >= 2147483648.0f) return INT32_MAX;
    return static_cast<std::int32_t>(r);
}

[[nodiscard, gnu::always_inline]] inline std::int64_t wrap_texel(std::int64_t i, std::int64_t size, std::uint8_t wrap) {
    if (wrap == wrap_repeat) {
        const std::int64_t r = i % size;
        return r < 0 ? r + size : r;
    }
    if (wrap == wrap_mirrored_repeat) {
        const std::int64_t period = 2 * size;
        std::int64_t m = i % period;
        if (m < 0) m += period;
        return m < period - 1 - m ? m : period - 1 - m;
    }
    return i < 0 ? 0 : (i > size - 1 ? size - 1 : i);
}

[[nodiscard, gnu::always_inline]] inline Pixel sample_nearest(const RasterTexture& texture, float px, float py) {
    const auto pick = [](float p, std::int32_t max) {
        std::int32_t i = to_i32(p, [](float f) { return std::trunc(f); });
        if (i <= 0) i = 0;
        return i < max ? i : max;
    };
    const std::size_t x = static_cast<std::size_t>(pick(px, texture.max_x));
    const std::size_t y = static_cast<std::size_t>(pick(py, texture.max_y));
    return texture.pixels[y * texture.width + x];
}

[[nodiscard, gnu::always_inline]] inline Pixel sample_linear(const RasterTexture& texture, float px, float py) {
    px = px - 0.5f;
    py = py - 0.5f;
    const std::int32_t x0 = to_i32(px, [](float f) { return std::floor(f); });
    const std::int32_t y0 = to_i32(py, [](float f) { return std::floor(f); });
    const float fx = px - static_cast<float>(x0);
    const float fy = py - static_cast<float>(y0);
    const auto w = static_cast<std::int64_t>(texture.width);
    const auto h = static_cast<std::int64_t>(texture.height);
    const std::uint8_t wrap = texture.options.wrap;
    const std::int64_t xa = wrap_texel(x0, w, wrap);
    const std::int64_t ya = wrap_texel(y0, h, wrap);
    const auto texel = [&](std::int64_t x, std::int64_t y) {
        return texture.pixels[static_cast<std::size_t>(y * w + x)];
    };
    const Pixel c00 = texel(xa, ya);
    if (fx == 0.0f && fy == 0.0f) return c00;
    const std::int64_t xb = wrap_texel(std::int64_t{x0} + 1, w, wrap);
    const std::int64_t yb = wrap_texel(std::int64_t{y0} + 1, h, wrap);
    const Pixel c10 = texel(xb, ya);
    const Pixel c01 = texel(xa, yb);
    const Pixel c11 = texel(xb, yb);
    const float w00 = (1.0f - fx) * (1.0f - fy);
    const float w01 = (1.0f - fx) * fy;
    const float w10 = fx * (1.0f - fy);
    const float w11 = fx * fy;
    Pixel out = 0;
    for (int k = 0; k < 4; ++k) {
        const float value = ((unit_from_byte(channel(c00, k)) * w00 + unit_from_byte(channel(c01, k)) * w01) +
                             unit_from_byte(channel(c10, k)) * w10) +
                            unit_from_byte(channel(c11, k)) * w11;
        out |= std::uint32_t{quantise_unit(value)} << (8 * k);
    }
    return out;
}

}  // namespace detail

inline Pixel sample_texture(const RasterTexture& texture, float u, float v) {
    const bool linear = texture.options.magnification == filter_linear;
    const bool shortcut_allowed = !(linear && texture.options.wrap == wrap_repeat);
    if (shortcut_allowed && u == 0.0f && v == 0.0f) return texture.first_pixel;
    const float px = detail::wrap_unit(u, texture.options.wrap) * texture.width_f;
    const float py = detail::wrap_unit(v, texture.options.wrap) * texture.height_f;
    return linear ? detail::sample_linear(texture, px, py) : detail::sample_nearest(texture, px, py);
}

}  // namespace tarvel::raster
