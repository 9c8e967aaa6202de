#pragma once
// The few shape helpers the neck and keyboard drawings both paint with: black and white at an
// alpha (premultiplied), a stroked segment, a filled disc and a ring.

#include <cstdint>

#include "ui-toolkit/painter.hpp"

namespace tarvel::player_kit::stage_shapes {

constexpr ui::Color32 black_at(std::uint8_t a) { return {0, 0, 0, a}; }
constexpr ui::Color32 white_at(std::uint8_t a) { return {a, a, a, a}; }
inline constexpr ui::Color32 transparent{};

inline void line(ui::Painter& p, ui::Vec2 a, ui::Vec2 b, float width, ui::Color32 colour) {
    const ui::Vec2 points[] = {a, b};
    p.add_path(points, false, {}, {width, colour});
}
inline void disc(ui::Painter& p, ui::Vec2 c, float r, ui::Color32 colour) { p.circle(c, r, colour, {}); }
inline void ring(ui::Painter& p, ui::Vec2 c, float r, float width, ui::Color32 colour) {
    p.circle(c, r, {}, {width, colour});
}

}  // namespace tarvel::player_kit::stage_shapes
