#include "tarvel/player/player.hpp"

#include "tarvel/player/detail/file_actions.hpp"
#include "tarvel/player/detail/session_edits.hpp"

namespace tarvel::shell {

void poll_player_workers(Player& player) {
    if (player.mode == plugin_mode) {  // the host's Volume parameter writes the target gain
        player.working.level = player.output_level->target_gain();
        player.document.level = player.working.level;
    }
    apply_session_reports(player);
    poll_file_job(player);
}

}  // namespace tarvel::shell
