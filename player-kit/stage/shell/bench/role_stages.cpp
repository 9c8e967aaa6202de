#include "player-kit/stage/kit/drum_kit.hpp"
#include "player-kit/stage/shell/bench/bench_stage.hpp"

namespace tarvel::player_kit {
namespace {

// The keyboard action and the neck are drawn by their own modules; until those are linked here the
// stage of the piano, bass and guitar roles stays empty (the shell still answers Enter).
void draw_keyboard_action_stage(const ui::Region&, ui::Painter&, ui::Rect, const StageRecord&, StageInput&) {}
void draw_neck_stage(const ui::Region&, ui::Painter&, ui::Rect, const StageRecord&, StageInput&) {}

}  // namespace

void draw_role_stage(const StageRecord& record, const ui::Region& region, ui::Painter& painter, ui::Rect rect,
                     StageInput& input) {
  switch (record.role) {
    case 0: draw_keyboard_action_stage(region, painter, rect, record, input); break;
    case 2: draw_drum_kit_stage(region, painter, rect, record, input); break;
    default: draw_neck_stage(region, painter, rect, record, input); break;
  }
}

}  // namespace tarvel::player_kit
