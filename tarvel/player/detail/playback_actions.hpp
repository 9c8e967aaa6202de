#pragma once
// Playback: play and stop, following the host's transport, and auditioning one note.

#include "sync-core/channel/spsc/audition_note.hpp"
#include "tarvel/player/player.hpp"

namespace tarvel::shell {

// Stops, or starts: at once when the chart editor's text is the take's chart, else once the worker
// accepts the edited chart (a second press cancels that start).
void toggle_play(Player& player);
void stop_playback(Player& player);
void toggle_follow_host(Player& player);
void audition(Player& player, const sync::AuditionNote& note);

}  // namespace tarvel::shell
