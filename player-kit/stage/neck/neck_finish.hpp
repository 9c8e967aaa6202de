#pragma once
// The wood, paint and tortoiseshell the neck stage lays under its parts, by finish kind (0 and 1
// fretboards, 2 and 3 bodies, 7 the bass pickguard). Drawn as the kind's base colour until the
// generated finish textures are linked here.

#include <cstdint>

#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

void draw_neck_finish(const ui::Region& region, ui::Painter& painter, ui::Rect rect, std::uint8_t kind);

}  // namespace tarvel::player_kit
