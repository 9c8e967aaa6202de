#pragma once
// The product's session behind the player's session link: the real "instrument-prepare" worker,
// composing with the chart composer and building racks over the built-in instruments.

#include "player-core/session/worker/player_session.hpp"
#include "tarvel/player/session_link.hpp"

namespace tarvel::shell {

// Starts sessions of the drum product with the given worker services; file jobs render with
// `sources`, the instruments the services build racks from.
[[nodiscard]] SessionStarter session_starter(player::WorkerServices services, player::InstrumentSources sources);

// The product's sessions: the chart composer and the built-in instruments.
[[nodiscard]] SessionStarter product_session_starter();

}  // namespace tarvel::shell
