#pragma once
// The small painters every instrument drawing of the stage shares: a glowing dot, a knob on a
// stand, a chromed rod (tubes, legs, clutch rods) and the sparkle on a glowing element.

#include "ui-toolkit/painter.hpp"

namespace tarvel::player_kit {

// Four discs of falling strength around the dot and a white highlight.
void paint_glow_dot(ui::Painter& painter, ui::Vec2 centre, float radius, ui::Color32 colour);
// A round joint: shadow, rim, body, highlight and the dark centre.
void paint_stage_knob(ui::Painter& painter, ui::Vec2 centre, float radius);
// Five strokes along the segment, offset sideways, that read as a lit metal tube.
void paint_rod(ui::Painter& painter, ui::Vec2 from, ui::Vec2 to, float width);
// A four-ray star, each ray `half_length` long, 1 point wide.
void paint_sparkle(ui::Painter& painter, ui::Vec2 centre, float half_length, ui::Color32 colour);

}  // namespace tarvel::player_kit
