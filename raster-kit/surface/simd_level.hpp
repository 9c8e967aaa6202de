#pragma once
// The processor level a renderer draws with, chosen once when it is created. All three levels write
// the same bytes; the vector ones only write them faster.

#include <cstdint>
#include <optional>

namespace tarvel::raster {

enum class SimdLevel : std::uint8_t { scalar = 0, sse41 = 1, avx2 = 2 };

// The best level this processor runs: SSE4.1 without AVX2 gives sse41, both give avx2.
[[nodiscard]] SimdLevel detect_simd_level();

// Whether this processor can run `level` (tests force levels and skip the ones it lacks).
[[nodiscard]] bool simd_level_supported(SimdLevel level);

}  // namespace tarvel::raster
