#include "player-kit/stage/action/action_stage.hpp"
#include "player-kit/stage/kit/drum_kit.hpp"
#include "player-kit/stage/neck/neck_stage.hpp"
#include "player-kit/stage/shell/bench/bench_stage.hpp"

namespace tarvel::player_kit {

void draw_role_stage(const StageRecord& record, const ui::Region& region, ui::Painter& painter, ui::Rect rect,
                     StageInput& input) {
  switch (record.role) {
    case 0: draw_action_stage(region, painter, rect, record, input); break;
    case 2: draw_drum_kit_stage(region, painter, rect, record, input); break;
    default: draw_neck_stage(region, painter, rect, record, input); break;
  }
}

}  // namespace tarvel::player_kit
