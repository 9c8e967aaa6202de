#pragma once
// What the product's worker builds with: the chart composer and the built-in instruments.

#include "player-core/session/session_worker.hpp"

namespace tarvel::player {

// Racks over the embedded banks and the built-in piano.
[[nodiscard]] RackBuilder builtin_rack_builder();

// The product's composer: the chart's song and its band accompaniment.
[[nodiscard]] ChartComposer chart_composer();

// The composer (the chart composer unless one is given) and the built-in instruments.
[[nodiscard]] WorkerServices product_worker_services(ChartComposer compose = chart_composer());

}  // namespace tarvel::player
