#pragma once
// A composer over the generation engine for benchmarks and end-to-end tests: the product's
// default chart repeated to a number of bars, composed for the scene's style with the take as the
// drum and bass take offsets. It stands where the chart composer is not needed bit for bit.

#include <cstdint>

#include "player-core/parts/region/score_preparation.hpp"

namespace tarvel::test_support {

[[nodiscard]] player::ChartComposer generation_composer(std::uint64_t bars);

}  // namespace tarvel::test_support
