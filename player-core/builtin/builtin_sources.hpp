#pragma once
// The product's sound sources for the part instruments: SoundFont synthesizers on the embedded
// recorded banks and the built-in piano, behind the interfaces the engine plays.

#include "player-core/stream/kit/part_instrument.hpp"

namespace tarvel::player {

[[nodiscard]] InstrumentSources builtin_instrument_sources();

}  // namespace tarvel::player
