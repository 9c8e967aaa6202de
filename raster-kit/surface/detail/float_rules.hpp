#pragma once
// Float rules the renderer fixes exactly: minimum and maximum that pass over a NaN operand (std::min
// and std::max keep whichever operand comes first), and float to integer by truncation with NaN as 0
// and saturation at the ends (a plain C++ cast is undefined there).

#include <cmath>
#include <cstdint>

#include "base-core/checked_math.hpp"

namespace tarvel::raster {

[[nodiscard]] inline float max_passing_nan(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a < b ? b : a;
}

[[nodiscard]] inline float min_passing_nan(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}

[[nodiscard]] inline std::int64_t truncate_to_i64(double value) { return base::saturating_cast<std::int64_t>(value); }

[[nodiscard]] inline std::uint64_t truncate_to_u64(double value) { return base::saturating_cast<std::uint64_t>(value); }

}  // namespace tarvel::raster
