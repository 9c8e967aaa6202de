#pragma once
// Files embedded into a program by the build (cmake/embed.cmake): each is a pair of C symbols,
// `<symbol>` (the bytes) and `<symbol>_size`. TARVEL_EMBEDDED declares the pair at namespace scope;
// embedded_bytes() views it.

#include <cstdint>
#include <span>

#define TARVEL_EMBEDDED(symbol)                    \
  extern "C" const unsigned char symbol[];         \
  extern "C" const unsigned long long symbol##_size;

namespace tarvel::base {

inline std::span<const std::uint8_t> embedded_bytes(const unsigned char* data, unsigned long long size) {
  return {data, static_cast<std::size_t>(size)};
}

}  // namespace tarvel::base
