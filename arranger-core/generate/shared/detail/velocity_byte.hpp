#pragma once
// Composed velocities are bytes: rounded half away from zero and kept in 1..=127, so no stroke or
// note is ever silent or out of MIDI range, whatever the factors that produced it.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base-core/checked_math.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The velocity byte of a computed value; a value that is not a number gives 1.
[[nodiscard]] inline std::uint8_t velocity_byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(base::round_saturating<int>(value), 1, 127));
}

// A 0..=1 share as a raw velocity byte; 0 for a value that is not finite.
[[nodiscard]] inline std::uint8_t raw_velocity(float share) {
    if (!std::isfinite(share)) return 0;
    return base::round_saturating<std::uint8_t>(std::clamp(share, 0.0f, 1.0f) * 127.0f);
}

// The finished velocity of a drum stroke or bass note: the section level, the part intensity t
// (louder parts play louder) and the accent contrast (accents stand out more as t rises above the
// middle, the others recede by half as much).
[[nodiscard]] inline std::uint8_t shaped_velocity(std::uint8_t raw, std::uint8_t level, float t, float accent_contrast,
                                                  bool accent) {
    const float contrast = accent_contrast * (t - 0.5f);
    const float scaled = static_cast<float>(sequencer::scale_velocity(raw, level));
    return velocity_byte(scaled * (0.6f * std::sqrt(t) + 0.4f) * (1.0f + (accent ? contrast : -0.5f * contrast)));
}

}  // namespace tarvel::arranger
