/*
 * Starts and stops playback and sets the flag for following the host, all through the player's
 * shared output level and follow flag. A start with an edited chart only sets play_after_edit and
 * publishes the text; a stop or a second press clears it. Auditioned notes go to the session's
 * audio port instead.
 */
#include "tarvel/player/detail/playback_actions.hpp"

#include "base-core/text.hpp"
#include "tarvel/player/detail/session_edits.hpp"

namespace tarvel::shell {
namespace {

void stop_following_host(Player& player) {
    player.follow_host->store(0);
    if (player.mode == plugin_mode) player.document.follow = false;
}

}  // namespace

void stop_playback(Player& player) {
    stop_following_host(player);
    player.play_after_edit = false;
    player.output_level->set_playing(false);
}

void toggle_play(Player& player) {
    if (player.output_level->playing()) return stop_playback(player);
    // Read before the lines below clear it: a pending start must be cancelled even when the device
    // has failed.
    const bool start_was_pending = player.play_after_edit;
    stop_following_host(player);
    player.play_after_edit = false;
    if (player.device_failed && !start_was_pending) {
        player.status_key = "device";
        return;
    }
    if (start_was_pending) {  // a second press cancels the start
        player.output_level->set_playing(false);
        return;
    }
    if (base::trim_unicode_whitespace(player.working.chart_text) == player.working.settings.chart) {
        player.output_level->set_playing(true);
        return;
    }
    player.play_after_edit = true;  // playback starts when the worker accepts the new chart
    publish_chart_text(player);
}

void toggle_follow_host(Player& player) {
    const bool follow = player.follow_host->load() == 0;
    player.follow_host->store(follow ? 1 : 0);
    if (player.mode == plugin_mode) player.document.follow = follow;
    player.output_level->set_playing(false);
}

void audition(Player& player, const sync::AuditionNote& note) {
    // The port may be null; the note is then dropped, and the status changes only if the device
    // has failed too.
    const player::AudioPort* port = player.session->audio_port();
    const bool queued = port != nullptr && player::queue_audition_note(*port, note);
    if (!queued && player.device_failed) player.status_key = "device";
}

}  // namespace tarvel::shell
