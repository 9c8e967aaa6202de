#pragma once
// How the performance view calls the instrument stage: with the stage record it builds each frame
// (the record is the stage's own), the region, the stage rectangle and the stage's widget id. The
// stage answers with the note to audition when the player pressed it.

#include <optional>

#include "player-kit/panel/record/stage_record.hpp"
#include "sync-core/channel/spsc/audition_note.hpp"
#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/region.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::player_kit {

using StageOperation = std::optional<sync::AuditionNote> (*)(const StageRecord& record, ui::Region& region,
                                                             ui::Rect rect, ui::WidgetId id);

}  // namespace tarvel::player_kit
