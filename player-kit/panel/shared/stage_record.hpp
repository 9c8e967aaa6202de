#pragma once
// What the performance view hands the instrument stage each frame: its translated labels, the
// score and playhead, the accent, the touch effort, the role and whether the performance plays.
// The stage answers with the note to audition when the player pressed it.

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "player-core/parts/score/prepared_score.hpp"
#include "player-core/session/document/document.hpp"
#include "sync-core/channel/spsc/audition_note.hpp"
#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/region.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::player_kit {

struct StageRecord {
    std::array<std::string_view, 4> drum_labels;  // snare, kick, hi-hat, cymbals
    std::string_view role_name;
    std::string_view press_hint;
    std::shared_ptr<const player::PreparedScore> score;
    double position_beats = 0.0;
    ui::Color32 accent;
    float effort = 0.0f;
    player::PartRole role = player::PartRole::Drums;
    bool playing = false;
};

// The stage operation: (record, region, stage rectangle, widget id) → the note to audition, if any.
using StageOperation = std::optional<sync::AuditionNote> (*)(const StageRecord& record, ui::Region& region,
                                                             ui::Rect rect, ui::WidgetId id);

}  // namespace tarvel::player_kit
