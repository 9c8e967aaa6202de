#pragma once
// The piano stage: a four-octave keyboard seen from above with its name board, red felt and cheek
// blocks. Keys the score sounds at the playhead go down and glow, the name board's lights repeat
// them, and the key under the pointer becomes the stage's audition request. No state between frames.

#include "player-kit/panel/record/stage_record.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// Draws into `rect` (the stage inset by 1); on a hit fills the input record's hit and request.
void draw_action_stage(const ui::Region& region, ui::Painter& painter, ui::Rect rect, const StageRecord& record,
                       StageInput& input);

}  // namespace tarvel::player_kit
