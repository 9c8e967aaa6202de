#pragma once
// Plain geometry and colour values shared by every layer that draws: points, rectangles and 32-bit
// colours with premultiplied alpha. They carry no toolkit types, so the kits above never see ImGui.

#include <algorithm>
#include <cstdint>

namespace tarvel::ui {

// A point or a size in points (logical pixels), y growing downwards.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Vec2&, const Vec2&) = default;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
};

// An axis-aligned rectangle from its top-left to its bottom-right corner.
struct Rect {
    Vec2 min;
    Vec2 max;
    friend bool operator==(const Rect&, const Rect&) = default;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    Rect intersect(const Rect& o) const {
        return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
                {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    }
    Rect shrink(float d) const { return {{min.x + d, min.y + d}, {max.x - d, max.y - d}}; }
};

// A toolkit colour: bytes r, g, b, a with the colour channels already multiplied by alpha.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Color32&, const Color32&) = default;
    bool is_transparent_zero() const { return r == 0 && g == 0 && b == 0 && a == 0; }
};

// #RRGGBB, opaque.
constexpr Color32 rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
            255};
}

// A colour at opacity k: all four channels multiplied by k.
Color32 with_opacity(Color32 color, float k);

// The straight-alpha 0xAABBGGRR word ImGui expects, from a premultiplied colour.
std::uint32_t straight_alpha_word(Color32 color);

}  // namespace tarvel::ui
