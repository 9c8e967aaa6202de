#pragma once
// The product's session behind the player's session link: the real "instrument-prepare" worker,
// composing with the chart composer and building racks over the built-in instruments.

#include "player-core/session/player_session.hpp"
#include "tarvel/player/session_link.hpp"

namespace tarvel::shell {

// Starts sessions of the drum product with the given worker services; file jobs render with
// `sources`, the instruments the services build racks from. With `preload_drum_bank` each session
// unpacks the built-in drum bank from its start, beside the opening take's composition.
[[nodiscard]] SessionStarter session_starter(player::WorkerServices services, player::InstrumentSources sources,
                                             bool preload_drum_bank = false);

// The product's sessions: the chart composer and the built-in instruments, the drum bank preloaded.
[[nodiscard]] SessionStarter product_session_starter();

}  // namespace tarvel::shell
