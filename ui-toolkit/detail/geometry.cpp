/*
 * Works on premultiplied colours: fading scales all four channels alike, while packing divides
 * alpha back out for ImGui.
 */
#include "ui-toolkit/geometry.hpp"

#include <cmath>

namespace tarvel::ui {

Color32 with_opacity(Color32 color, float k) {
    if (!(k < 1.0f)) return color;
    if (!(k > 0.0f)) return {};
    auto scale = [k](std::uint8_t c) { return static_cast<std::uint8_t>(std::clamp(std::lround(c * k), 0L, 255L)); };
    return {scale(color.r), scale(color.g), scale(color.b), scale(color.a)};
}

std::uint32_t straight_alpha_word(Color32 color) {
    if (color.a == 0) return 0;
    auto unpremultiply = [a = color.a](std::uint8_t c) -> std::uint32_t {
        // Adding a / 2 rounds to nearest: 50 at alpha 100 gives 12800 / 100 = 128. A channel above
        // alpha is capped at 255.
        return static_cast<std::uint32_t>(std::min(255, (c * 255 + a / 2) / a));
    };
    return unpremultiply(color.r) | (unpremultiply(color.g) << 8) | (unpremultiply(color.b) << 16) |
           (static_cast<std::uint32_t>(color.a) << 24);
}

}  // namespace tarvel::ui
