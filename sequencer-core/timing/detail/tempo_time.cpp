#include "sequencer-core/timing/tempo_time.hpp"

#include <cmath>

#include "base-core/checked_math.hpp"

namespace tarvel::sequencer {

namespace {

// The exact product every millisecond conversion rounds: ms × tempo first, then the resolution.
double ms_ticks(double ms, float tempo, std::uint16_t ticks_per_quarter) {
    return ms * static_cast<double>(tempo) * static_cast<double>(ticks_per_quarter) / 60000.0;
}

}  // namespace

std::uint64_t ms_to_ticks_ceil(double ms, float tempo, std::uint16_t ticks_per_quarter) {
    return base::saturating_cast<std::uint64_t>(std::ceil(ms_ticks(ms, tempo, ticks_per_quarter)));
}

std::uint64_t ms_to_ticks_floor(double ms, float tempo, std::uint16_t ticks_per_quarter) {
    return base::saturating_cast<std::uint64_t>(std::floor(ms_ticks(ms, tempo, ticks_per_quarter)));
}

std::uint64_t ms_to_ticks_nearest(double ms, float tempo, std::uint16_t ticks_per_quarter) {
    return base::round_saturating<std::uint64_t>(ms_ticks(ms, tempo, ticks_per_quarter));
}

std::uint64_t seconds_to_ticks_nearest(double seconds, float tempo, std::uint16_t ticks_per_quarter) {
    return base::round_saturating<std::uint64_t>(static_cast<double>(ticks_per_quarter) * static_cast<double>(tempo) *
                                                 seconds / 60.0);
}

float ticks_to_seconds(std::uint64_t tick, float tempo, std::uint16_t ticks_per_quarter) {
    return static_cast<float>(tick) / static_cast<float>(ticks_per_quarter) * 60.0f / tempo;
}

}  // namespace tarvel::sequencer
