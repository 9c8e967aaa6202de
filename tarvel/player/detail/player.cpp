/*
 * Builds a player around a freshly started session and compares settings. The session is started
 * first, so a failure returns its error before any player exists.
 */
#include "tarvel/player/player.hpp"

namespace tarvel::shell {

bool settings_equal(const player::Settings& a, const player::Settings& b) {
    // Field-wise equality compares the floats as floats, so a NaN makes the settings unequal.
    return a == b;
}

std::expected<Player, std::string> new_player(ProductIdentity identity, std::uint8_t mode,
                                              sync::RepaintNotifier repaint, const SessionStarter& start_session,
                                              FileJobServices file_services) {
    std::expected<std::unique_ptr<SessionLink>, std::string> session = start_session(repaint);
    if (!session) return std::unexpected(std::move(session.error()));

    Player player;
    player.session = std::move(*session);
    player.document = player::new_default_document(starting_values);
    // Equal copies, so the new document does not count as edited.
    player.saved_document = player.document;
    // The mode's number is also the flag's first value; toggle_follow_host reads zero as not
    // following.
    player.follow_host = std::make_shared<std::atomic<std::uint8_t>>(mode);
    player.output_level = player::new_output_level();
    player.working = player_kit::new_working_settings(starting_values);
    player.identity = identity;
    player.repaint = std::move(repaint);
    player.mode = mode;
    player.file_services = std::move(file_services);
    // Each file job copies this pointer, so it is filled before the player is handed out.
    if (!player.file_services.dialogs) player.file_services.dialogs = player_kit::make_zenity_dialogs();
    return player;
}

}  // namespace tarvel::shell
