#pragma once
// The shared surfaces of the studio look: a complete panel face, the dark glass of displays and the
// backing behind them, wells sunk into the panel, screws and linear gradient strips. The painters
// keep no state; only the panel grain is cached (in the context's memory).

#include <span>

#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/surfaces/materials.hpp"
#include "ui-toolkit/painter.hpp"

namespace tarvel::olvan {

struct StripStop {
    float position = 0.0f;
    Color32 color{};
};

void paint_hardware_panel(ui::Context& context, ui::Painter& painter, ui::Rect rect, Color32 base,
                          PanelSurface surface);
void paint_display_screen(ui::Painter& painter, ui::Rect rect, Color32 tint);
void paint_screen_backing(ui::Painter& painter, ui::Rect rect);
void paint_recessed_well(ui::Painter& painter, ui::Rect rect, Color32 fill);
void paint_screw(ui::Painter& painter, ui::Vec2 centre, float slot_angle);
// One mesh; colours blend linearly between consecutive stops. Returns the triangle count.
std::size_t paint_gradient_strip(ui::Painter& painter, ui::Rect rect, bool horizontal,
                                 std::span<const StripStop> stops);

}  // namespace tarvel::olvan
