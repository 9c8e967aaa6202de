#pragma once
// The instrument stage's shell: the one widget of the stage, which turns a press, a glide or Enter
// into an audition request, keeps the last contact so the struck element can flash, and hands the
// role's drawing (drum kit, keyboard action or neck) the input record.

#include <optional>

#include "player-kit/panel/record/stage_record.hpp"
#include "player-kit/view/player_view.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// Draws the stage in `stage` under the widget id `id` and returns the audition it asks for this
// frame: a new contact (a press, or a glide onto another element) or Enter on the latest note at the
// playhead. A held pointer that stays on one element sounds it once.
[[nodiscard]] std::optional<sync::AuditionNote> draw_bench_stage(const StageRecord& record, ui::Region& region,
                                                                 ui::Rect stage, ui::WidgetId id);

// The stage record of a frame: the translated drum groups, role name and press text, the view's
// score, position (wrapped into the loop, or capped in a part scope), accent, role and playing
// flag, and the working effort.
[[nodiscard]] StageRecord stage_record_for(const PlayerView& view, float effort);

// The drawing of a role in the stage rectangle inset by 1: 0 keyboard action, 2 drum kit, any
// other the neck.
void draw_role_stage(const StageRecord& record, const ui::Region& region, ui::Painter& painter, ui::Rect rect,
                     StageInput& input);

}  // namespace tarvel::player_kit
