#pragma once
// The painted controls of the studio look: knob caps with their pointers, hex nuts, knobs, dials,
// the mixer fader, toggle levers, the focus marker and the keyboard steps of a focused control, with
// the fitted label they are captioned with. Panels handle the pointer and pass the value; these only draw.

#include <string_view>

#include "olvan-studio-kit/fonts/fitted_label.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::olvan {

void paint_knob_cap(ui::Context& context, ui::Painter& painter, ui::Vec2 centre, float radius, RackMaterial kind,
                    ui::Vec2 direction, Color32 pointer_color);
void paint_hex_nut(ui::Painter& painter, ui::Vec2 centre, float radius);
void paint_knob(ui::Context& context, ui::Painter& painter, ui::Vec2 centre, float radius, bool pressed,
                RackMaterial kind);
void paint_dial(ui::Context& context, ui::Painter& painter, ui::Rect rect, float diameter, float value,
                RackMaterial kind, Color32 ink, Color32 light, bool lit_ticks);
void paint_fader(ui::Painter& painter, ui::Rect rect, float travel, float value, bool lamp_cap, Color32 ink,
                 Color32 indicator, Color32 light);
void paint_toggle_lever(ui::Painter& painter, ui::Vec2 centre, bool points_up, bool pressed);
void paint_focus_marker(ui::Painter& painter, ui::Rect rect, const ui::Response& response, Color32 color);
// The value change the keyboard asks of the focused control this frame (0 when none).
float keyboard_value_delta(ui::Region& region, ui::WidgetId id);

// The geometry the painters follow.
int dial_tick_count(RackMaterial kind, float diameter);
// The cap pointer's angle for a value: 135° at 0, straight up at 0.5, 45° at 1 (y down).
float dial_angle(float value);
float fader_cap_y(ui::Rect rect, float travel, float value);

}  // namespace tarvel::olvan
