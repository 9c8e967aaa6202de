#pragma once
// The plain strokes the stage and the drum page's panels draw most: a line, an open polyline and an
// ellipse (filled, or outlined when hollow), so no drawing spells out a points array for each.

#include <initializer_list>

#include "ui-toolkit/painter.hpp"

namespace tarvel::player_kit {

void paint_line(ui::Painter& painter, ui::Vec2 from, ui::Vec2 to, float width, ui::Color32 colour);
void paint_polyline(ui::Painter& painter, std::initializer_list<ui::Vec2> points, float width, ui::Color32 colour);
// A closed polygon of 28 points; hollow draws its outline `outline` wide instead of filling it.
void paint_ellipse(ui::Painter& painter, ui::Vec2 centre, float rx, float ry, ui::Color32 colour, bool hollow,
                   float outline);
inline constexpr int ellipse_points = 28;

}  // namespace tarvel::player_kit
