#pragma once
// What the product's worker builds with: its instruments come from the built-in sources.

#include "player-core/session/worker/session_worker.hpp"

namespace tarvel::player {

// Racks over the embedded banks and the built-in piano.
[[nodiscard]] RackBuilder builtin_rack_builder();

// The composer given and the built-in instruments.
[[nodiscard]] WorkerServices product_worker_services(ChartComposer compose);

}  // namespace tarvel::player
