#pragma once
// The unit range 0..1 that gains, levels, shares and normalized parameters live in: the test for it
// and the clamp into it, written once.

#include <algorithm>

namespace tarvel::base {

// Whether a value lies in 0..1, ends included; NaN and the infinities do not.
[[nodiscard]] constexpr bool in_unit_range(double value) { return value >= 0.0 && value <= 1.0; }

// A value held to 0..1; NaN becomes 0 (a caller that must refuse NaN does so first).
[[nodiscard]] constexpr double clamp_unit(double value) { return std::min(1.0, std::max(0.0, value)); }

}  // namespace tarvel::base
