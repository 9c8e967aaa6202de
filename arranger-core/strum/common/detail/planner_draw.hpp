#pragma once
// The strum planner's seeded draw: the SplitMix64 finaliser over an input the caller has already
// mixed from its seed, position and salt, read as a fraction. Unlike the engine's unit hash it
// shifts no tag into the key, so each planner choice stays bit-exact to its own mixing.

#include <cstdint>

#include "base-core/seeded_draw.hpp"

namespace tarvel::arranger {

// The golden-ratio multiplier that spreads positions across the key space.
inline constexpr std::uint64_t planner_golden_gamma = base::golden_gamma;

// The top 53 bits of the finalised input as a fraction in [0, 1).
[[nodiscard]] constexpr double planner_draw(std::uint64_t mixed_input) {
    return static_cast<double>(base::splitmix64_finalizer(mixed_input) >> 11) * 0x1.0p-53;
}

}  // namespace tarvel::arranger
