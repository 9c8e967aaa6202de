/*
 * Blends, shades and scales 8-bit colours by working out each channel on its own and bringing it
 * back to a byte. mix_color and shade_toward_contrast treat r, g, b as straight values and finish
 * in premultiplied, while the other functions write their channels out as computed.
 */
#include "olvan-kit/theme/colors.hpp"

#include <algorithm>
#include <cmath>

namespace tarvel::olvan {
namespace {

// Clamping before the cast matters: 300 ends as 255, where an out-of-range float to integer cast
// is undefined.
std::uint8_t rounded(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }
std::uint8_t truncated(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }
float mix(std::uint8_t a, std::uint8_t b, float t) {
    return static_cast<float>(b) * t + static_cast<float>(a) * (1.0f - t);
}

// Straight r, g, b with an alpha become a premultiplied colour.
Color32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha) {
    if (alpha == 0) return {};
    if (alpha == 255) return {r, g, b, 255};
    auto p = [alpha](std::uint8_t c) { return rounded(static_cast<float>(c) * alpha / 255.0f); };
    return {p(r), p(g), p(b), alpha};
}

}  // namespace

Color32 mix_color_opaque(Color32 a, Color32 b, float t) {
    // Dark accent tint, red channel: 21 · 0.86 + 79 · 0.14 = 29.12, stored as 29 (0x1D).
    return {rounded(mix(a.r, b.r, t)), rounded(mix(a.g, b.g, t)), rounded(mix(a.b, b.b, t)), 255};
}

Color32 lerp_color32(Color32 a, Color32 b, float t) {
    auto l = [t](std::uint8_t x, std::uint8_t y) { return truncated(x * (1.0f - t) + y * t + 0.5f); };
    return {l(a.r, b.r), l(a.g, b.g), l(a.b, b.b), l(a.a, b.a)};
}

Color32 mix_color(Color32 a, Color32 b, float t) {
    // std::clamp hands NaN back unchanged and casting it to a byte is undefined, so NaN counts as
    // 0 and yields the first colour's channels.
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    return premultiplied(rounded(mix(a.r, b.r, t)), rounded(mix(a.g, b.g, t)), rounded(mix(a.b, b.b, t)),
                         rounded(mix(a.a, b.a, t)));
}

Color32 shade_toward_contrast(Color32 color, bool toward_black, float t) {
    float target = toward_black ? 0.0f : 255.0f;
    auto s = [&](std::uint8_t c) { return rounded(c * (1.0f - t) + target * t); };
    return premultiplied(s(color.r), s(color.g), s(color.b), color.a);
}

Color32 lay_over(Color32 top, Color32 bottom) {
    auto o = [k = 255 - top.a](std::uint8_t t, std::uint8_t b) {
        // The sum is formed in long, so it can pass 255 before the limit applies: top 200 with
        // alpha 100 over white gives 200 + 155 = 355, stored as 255.
        return static_cast<std::uint8_t>(std::min(255L, t + std::lround(b * k / 255.0f)));
    };
    return {o(top.r, bottom.r), o(top.g, bottom.g), o(top.b, bottom.b), o(top.a, bottom.a)};
}

Color32 scale_color_linear(Color32 color, float f) {
    auto s = [f](std::uint8_t c) {
        const float encoded = static_cast<float>(c) / 255.0f;
        // The sRGB curve is linear near black and a power above it; the two branches here and the
        // two below undo each other when f is 1.
        const float light = encoded <= 0.04045f ? encoded / 12.92f : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
        const float scaled = light * f;
        const float out = scaled <= 0.0031308f ? 12.92f * scaled : 1.055f * std::pow(scaled, 1.0f / 2.4f) - 0.055f;
        return truncated(out * 255.0f + 0.5f);
    };
    // Alpha is no light value and scales directly: white at 0.5 becomes 188 per colour channel but
    // alpha 128.
    return {s(color.r), s(color.g), s(color.b), truncated(color.a * f + 0.5f)};
}

Color32 scale_color(Color32 color, float f) {
    auto s = [f](std::uint8_t c) { return truncated(c * f + 0.5f); };
    return {s(color.r), s(color.g), s(color.b), s(color.a)};
}

}  // namespace tarvel::olvan
