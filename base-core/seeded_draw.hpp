#pragma once
// The building blocks of every seeded draw: the SplitMix64 mixing steps and finaliser, the
// golden-ratio increment and four-letter tags. The composer's mixers and the humaniser are built
// from these; each mixer stays a function of its own, named for what it is, because a take is
// defined bit for bit by the exact mixer that drew it.

#include <cstdint>

namespace tarvel::base {

// The golden-ratio increment that spreads consecutive positions across the key space.
inline constexpr std::uint64_t golden_gamma = 0x9E3779B97F4A7C15ull;

// A four-letter ASCII tag read as a big-endian 32-bit number ("FILL" -> 0x46494C4C).
[[nodiscard]] constexpr std::uint32_t draw_tag(const char (&letters)[5]) {
    return (std::uint32_t{static_cast<std::uint8_t>(letters[0])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(letters[1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(letters[2])} << 8) |
           std::uint32_t{static_cast<std::uint8_t>(letters[3])};
}

// The first four steps of the SplitMix64 finaliser (two xor-shifts and two multiplies), without
// its closing xor-shift.
[[nodiscard]] constexpr std::uint64_t splitmix64_steps(std::uint64_t z) {
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    return z;
}

// The whole SplitMix64 finaliser: the four steps and the closing xor-shift.
[[nodiscard]] constexpr std::uint64_t splitmix64_finalizer(std::uint64_t z) {
    z = splitmix64_steps(z);
    return z ^ (z >> 31);
}

// A draw in [0, 1) from the top 53 bits of a mixed key.
[[nodiscard]] constexpr double unit_from_high_bits(std::uint64_t z) { return static_cast<double>(z >> 11) * 0x1.0p-53; }

// A draw in [0, 1) from the top 53 bits folded with the top 22: for keys mixed by the four steps
// only, whose last multiply leaves the high bits less mixed.
[[nodiscard]] constexpr double unit_from_folded_bits(std::uint64_t z) {
    return static_cast<double>((z >> 11) ^ (z >> 42)) * 0x1.0p-53;
}

}  // namespace tarvel::base
