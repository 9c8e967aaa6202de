#pragma once
// The bass and guitar stage: the instrument lying across the stage, neck and frets on the left,
// body, pickups and bridge on the right. Strings light where the score plays or the last audition
// struck, the grip in force is marked on the fretboard, and the string and fret under the pointer
// become the stage's audition request. Keeps no state between frames.

#include <span>

#include "player-kit/panel/record/stage_record.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// Draws into `rect` (the stage inset by 1) and fills the input record's hit and request.
void draw_neck_stage(const ui::Region& region, ui::Painter& painter, ui::Rect rect, const StageRecord& record,
                     StageInput& input);

// Nickel: a nine-stop gradient running along x when `horizontal`, else along y.
void paint_fret_metal(ui::Painter& painter, ui::Rect rect, bool horizontal);
// A bass pickup with two pole pieces under every string.
void paint_bass_pickup(ui::Painter& painter, ui::Rect rect, std::span<const float> string_ys);
// A guitar humbucker; the mirrored one (at the bridge) has its cream coil on the right.
void paint_guitar_pickup(ui::Painter& painter, ui::Rect rect, std::span<const float> string_ys, bool mirrored);

}  // namespace tarvel::player_kit
