/*
 * Tests processor features upwards, stopping at the first one absent. Support is a comparison of
 * enum values, so enumerators must stay in ascending order.
 */
#include "raster-kit/surface/simd_level.hpp"

namespace tarvel::raster {

SimdLevel detect_simd_level() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("sse4.1")) return SimdLevel::scalar;
    if (!__builtin_cpu_supports("avx2")) return SimdLevel::sse41;
    return SimdLevel::avx2;
}

bool simd_level_supported(SimdLevel level) {
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(detect_simd_level());
}

}  // namespace tarvel::raster
