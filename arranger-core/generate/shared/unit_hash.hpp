#pragma once
// The seeded draw behind every random choice of the generation engine. The same seed, position and
// four-letter tag always give the same value, on every machine, so a take is reproducible bit for bit.

#include <cstdint>

#include "base-core/seeded_draw.hpp"

namespace tarvel::arranger {

using base::draw_tag;
using base::golden_gamma;

// A tag placed where the draws key it: 23 bits up, clear of the low bits a position changes.
[[nodiscard]] constexpr std::uint64_t tag_key(std::uint32_t tag) { return std::uint64_t{tag} << 23; }

// Mixes seed, position and tag with the full SplitMix64 finaliser; the draw lies in [0, 1). Tags
// that carry an index ("RHYT" + i) pass the already-combined 32-bit value.
[[nodiscard]] constexpr double unit_hash(std::uint64_t seed, std::uint64_t position, std::uint32_t tag) {
    return base::unit_from_high_bits(base::splitmix64_finalizer(seed ^ (position * golden_gamma) ^ tag_key(tag)));
}

// An index in 0..count: floor(count × draw).
[[nodiscard]] constexpr std::uint64_t unit_hash_index(std::uint64_t seed, std::uint64_t position, std::uint32_t tag,
                                                      std::uint64_t count) {
    return static_cast<std::uint64_t>(static_cast<double>(count) * unit_hash(seed, position, tag));
}

// The salts of the catalog's early and late variation cells, shared by its grooves and bass.
inline constexpr std::uint64_t early_cell_salt = tag_key(draw_tag("CALL"));
inline constexpr std::uint64_t late_cell_salt = tag_key(draw_tag("ANSW"));

// The catalog composer's own draw over a prepared key: the SplitMix64 multiply steps without the
// last shift, then the two halves folded together. It is a different mixer from unit_hash; every
// catalog groove and bass line is defined by it, so the two must never be swapped.
[[nodiscard]] constexpr double catalog_draw(std::uint64_t key) {
    return base::unit_from_folded_bits(base::splitmix64_steps(key));
}

}  // namespace tarvel::arranger
