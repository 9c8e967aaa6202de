#pragma once
// The instrument finish a kit element is drawn with (bronze cymbals, coated heads).

#include <cstdint>

#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

void draw_kit_finish(const ui::Region& region, ui::Painter& painter, ui::Rect rect, std::uint8_t kind);

}  // namespace tarvel::player_kit
