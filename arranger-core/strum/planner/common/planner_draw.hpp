#pragma once
// The strum planner's seeded draw: the bare SplitMix64 finaliser over an input the caller has
// already mixed from its seed, position and salt, read as a fraction. Unlike the engine's unit
// hash it shifts no tag into the key, so each planner choice stays bit-exact to its own mixing.

#include <cstdint>

namespace tarvel::arranger {

// The golden-ratio multiplier that spreads positions across the key space.
inline constexpr std::uint64_t planner_golden_gamma = 0x9E3779B97F4A7C15ull;

// The standard SplitMix64 finaliser, wrapping.
[[nodiscard]] constexpr std::uint64_t splitmix64_finalize(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

// The top 53 bits of the finalised input as a fraction in [0, 1).
[[nodiscard]] constexpr double planner_draw(std::uint64_t mixed_input) {
    return static_cast<double>(splitmix64_finalize(mixed_input) >> 11) * 0x1.0p-53;
}

}  // namespace tarvel::arranger
