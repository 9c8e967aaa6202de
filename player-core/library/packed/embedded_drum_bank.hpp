#pragma once
// The drum kit container that ships inside both deliverables, embedded by the build, with the
// sizes and digests the build computed for it.

#include <cstdint>
#include <span>

#include "player-core/library/packed/drum_bank_data.hpp"

namespace tarvel::player {

// The embedded "MSF2FL01" container of the built-in drum kit.
[[nodiscard]] std::span<const std::uint8_t> embedded_drum_container();

}  // namespace tarvel::player
