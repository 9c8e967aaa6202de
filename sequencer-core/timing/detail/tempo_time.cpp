/*
 * Converts between time and ticks by widening the arguments, applying the shared base formulas and
 * then rounding. The tick results go through saturating conversions, because a plain cast of a
 * negative, NaN or oversized double to an unsigned integer is undefined.
 */
#include "sequencer-core/timing/tempo_time.hpp"

#include <cmath>

#include "base-core/checked_math.hpp"
#include "base-core/musical_time.hpp"

namespace tarvel::sequencer {

namespace {

// The exact product every millisecond conversion rounds: ms × tempo first, then the resolution.
double ms_ticks(double ms, float tempo, std::uint16_t ticks_per_quarter) {
    return base::ticks_in_ms(ms, static_cast<double>(tempo), static_cast<double>(ticks_per_quarter));
}

}  // namespace

std::uint64_t ms_to_ticks_ceil(double ms, float tempo, std::uint16_t ticks_per_quarter) {
    // Rounds while still in double, then converts: 8 ms at 120 BPM and 960 ticks per quarter is
    // 15.36, giving 16 here and 15 from the floor variant.
    return base::saturating_cast<std::uint64_t>(std::ceil(ms_ticks(ms, tempo, ticks_per_quarter)));
}

std::uint64_t ms_to_ticks_floor(double ms, float tempo, std::uint16_t ticks_per_quarter) {
    return base::saturating_cast<std::uint64_t>(std::floor(ms_ticks(ms, tempo, ticks_per_quarter)));
}

std::uint64_t ms_to_ticks_nearest(double ms, float tempo, std::uint16_t ticks_per_quarter) {
    return base::round_saturating<std::uint64_t>(ms_ticks(ms, tempo, ticks_per_quarter));
}

std::uint64_t seconds_to_ticks_nearest(double seconds, float tempo, std::uint16_t ticks_per_quarter) {
    return base::round_saturating<std::uint64_t>(
        base::ticks_in_seconds(seconds, static_cast<double>(tempo), static_cast<double>(ticks_per_quarter)));
}

float ticks_to_seconds(std::uint64_t tick, float tempo, std::uint16_t ticks_per_quarter) {
    // A float holds whole numbers exactly only up to 2^24, so later ticks may already be rounded
    // by this cast.
    return base::seconds_in_ticks(static_cast<float>(tick), tempo, static_cast<float>(ticks_per_quarter));
}

}  // namespace tarvel::sequencer
