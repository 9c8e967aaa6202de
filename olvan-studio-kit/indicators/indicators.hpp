#pragma once
// The light-emitting and metering parts of the studio look: round LEDs, lamps, the analog level
// meter with its dBFS scale, and seven-segment characters. Stateless painters.

#include <cstdint>

#include "olvan-studio-kit/surfaces/hardware.hpp"

namespace tarvel::olvan {

void paint_led(ui::Painter& painter, ui::Vec2 centre, float radius, Color32 color, bool lit);
void paint_lamp_bar(ui::Painter& painter, ui::Rect rect, Color32 color, bool lit);
// `level` is a linear amplitude, 1.0 at full scale.
void paint_vu_meter(ui::Painter& painter, ui::Rect rect, float level, bool lit);
void paint_seven_segment(ui::Painter& painter, ui::Vec2 centre, float size, std::uint32_t code, Color32 color);

// The lit segments of a character, bit 0 the top segment a through bit 6 the middle g.
std::uint8_t seven_segment_bits(std::uint32_t code);

// The meter's face and scale for a rectangle.
struct VuGeometry {
    ui::Rect face;
    float chord = 0.0f;
    float radius = 0.0f;
    ui::Vec2 centre;
    float half_sweep = 0.0f;
    int labels = 0;  // 5, 3 or 0
};
VuGeometry vu_geometry(ui::Rect rect);
// The needle's place on the scale, 0 (−36 dB) to 1 (0 dB).
float vu_needle_position(float level, bool lit);

}  // namespace tarvel::olvan
