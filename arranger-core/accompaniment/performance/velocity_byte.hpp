#pragma once
// Composed velocities are bytes: rounded half away from zero and kept in 1..=127, so no stroke or
// note is ever silent or out of MIDI range, whatever the factors that produced it.

#include <algorithm>
#include <cstdint>

#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

// The velocity byte of a computed value; a value that is not a number gives 1.
[[nodiscard]] inline std::uint8_t velocity_byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(base::round_saturating<int>(value), 1, 127));
}

}  // namespace tarvel::arranger
