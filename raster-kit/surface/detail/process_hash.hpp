#pragma once
// The renderer's maps hash with a key drawn once per process, so that nothing can come to depend on
// hash values or iteration order.

#include <cstdint>

namespace tarvel::raster {

[[nodiscard]] std::uint64_t process_hash_key();

// A 64-bit finaliser: every input bit reaches every output bit.
[[nodiscard]] constexpr std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
}

}  // namespace tarvel::raster
