#pragma once
// The pointer's movement over one frame while a control is dragged, for controls whose value
// accumulates per frame (so a slow drag of a fraction of a point a frame still moves them, and a
// value clamped at its end answers at once when the drag reverses).

#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// The movement since the last frame of this drag (since the press on its first frame); zero when
// the control is not being dragged or the pointer is unknown.
[[nodiscard]] ui::Vec2 drag_delta(const ui::Region& region, const ui::Response& response, ui::WidgetId id);

}  // namespace tarvel::player_kit
