/*
 * Splits the position into a whole index and a fraction, fetches four neighbours with clamped
 * indices, and evaluates one cubic through them.
 */
#include "dsp-core/interpolate/catmull_rom.hpp"

#include <cmath>
#include <cstdint>

#include "base-core/checked_math.hpp"

namespace tarvel::dsp {
namespace {

float edge_clamped(std::span<const float> samples, std::int64_t index) {
    // Callers must rule out an empty sequence, for which front() and back() are undefined.
    const auto last = static_cast<std::int64_t>(samples.size()) - 1;
    if (index < 0) return samples.front();
    if (index > last) return samples.back();
    return samples[static_cast<std::size_t>(index)];
}

}  // namespace

float catmull_rom_at(std::span<const float> samples, double position) {
    if (samples.empty() || !std::isfinite(position)) return 0.0f;
    const double whole = std::floor(position);
    // A plain conversion of 1e300 would be undefined; saturating here and in the neighbour offsets
    // avoids that and integer overflow.
    const auto i = base::saturating_cast<std::int64_t>(whole);
    const auto t = static_cast<float>(position - whole);
    const float p0 = edge_clamped(samples, base::saturating_sub<std::int64_t>(i, 1));
    const float p1 = edge_clamped(samples, i);
    const float p2 = edge_clamped(samples, base::saturating_add<std::int64_t>(i, 1));
    const float p3 = edge_clamped(samples, base::saturating_add<std::int64_t>(i, 2));
    const float a = -0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3;
    const float b = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
    const float c = 0.5f * p2 - 0.5f * p0;
    // At t = 0 only p1 remains. For samples 0, 1, 2, 3 at 1.5, a and b are 0 and c is 1, giving
    // 0.5 + 1.
    return ((a * t + b) * t + c) * t + p1;
}

}  // namespace tarvel::dsp
