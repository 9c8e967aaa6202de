#pragma once
// The seeded draw behind every random choice of the generation engine. The same seed, position and
// four-letter tag always give the same value, on every machine, so a take is reproducible bit for bit.

#include <cstdint>

namespace tarvel::arranger {

// A four-letter ASCII tag read as a big-endian 32-bit number ("FILL" -> 0x46494C4C).
[[nodiscard]] constexpr std::uint32_t draw_tag(const char (&letters)[5]) {
    return (std::uint32_t{static_cast<std::uint8_t>(letters[0])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(letters[1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(letters[2])} << 8) |
           std::uint32_t{static_cast<std::uint8_t>(letters[3])};
}

// The golden-ratio increment that spreads consecutive positions across the key space.
inline constexpr std::uint64_t golden_gamma = 0x9E3779B97F4A7C15ull;

// Mixes seed, position and tag with the full SplitMix64 finaliser; the draw lies in [0, 1). Tags
// that carry an index ("RHYT" + i) pass the already-combined 32-bit value.
[[nodiscard]] constexpr double unit_hash(std::uint64_t seed, std::uint64_t position, std::uint32_t tag) {
    std::uint64_t z = seed ^ (position * golden_gamma) ^ (std::uint64_t{tag} << 23);
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

// An index in 0..count: floor(count × draw).
[[nodiscard]] constexpr std::uint64_t unit_hash_index(std::uint64_t seed, std::uint64_t position,
                                                      std::uint32_t tag, std::uint64_t count) {
    return static_cast<std::uint64_t>(static_cast<double>(count) * unit_hash(seed, position, tag));
}

// The catalog composer's own draw over a prepared key: the SplitMix64 multiply steps without the
// last shift, then the two halves folded together. It is a different mixer from unit_hash; every
// catalog groove and bass line is defined by it, so the two must never be swapped.
[[nodiscard]] constexpr double catalog_draw(std::uint64_t key) {
    key ^= key >> 30;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 27;
    key *= 0x94D049BB133111EBull;
    return static_cast<double>((key >> 11) ^ (key >> 42)) * 0x1.0p-53;
}

}  // namespace tarvel::arranger
