/*
 * Copies what a frame's drawing needs out of the player view into one flat record, then picks the
 * instrument drawing by the record's role number. The drawing gets the record and the input to
 * fill, not the view.
 */
#include "player-kit/stage/action/action_stage.hpp"
#include "player-kit/stage/kit/drum_kit.hpp"
#include "player-kit/stage/neck/neck_stage.hpp"
#include "player-kit/stage/widget/stage_widget.hpp"

#include "olvan-kit/text/catalog.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "player-kit/text/player_catalog.hpp"

namespace tarvel::player_kit {

StageRecord stage_record_for(const PlayerView& view, float effort) {
    StageRecord record;
    // Same order as the pulse screens' groups, since the index here is the index in group_texts.
    constexpr std::array<std::string_view, 4> groups{"snare", "bassDrum", "hats", "cymbals"};
    for (std::size_t i = 0; i < groups.size(); ++i)
        record.group_texts[i] = olvan::catalog_text(view.catalog, groups[i]);
    record.role_name = role_label(view);
    record.press_text = olvan::catalog_text(view.catalog, "press");
    record.score = view.score;
    // The raw position; playhead_rule below says whether a reader wraps or caps it.
    record.position = view.position_beats;
    record.playhead_rule = is_own_performance(view) ? PlayheadRule::wrap : PlayheadRule::cap;
    record.accent = accent_colour(view);
    record.effort = effort;
    record.role = static_cast<std::uint8_t>(view.role);
    record.playing = view.playing;
    return record;
}

void draw_role_stage(const StageRecord& record, const ui::Region& region, ui::Painter& painter, ui::Rect rect,
                     StageInput& input) {
    switch (record.role) {
        case 0:
            draw_action_stage(region, painter, rect, record, input);
            break;
        case 2:
            draw_drum_kit_stage(region, painter, rect, record, input);
            break;
        // Roles 1 and 3 land here, and so does an unknown number such as 7.
        default:
            draw_neck_stage(region, painter, rect, record, input);
            break;
    }
}

}  // namespace tarvel::player_kit
