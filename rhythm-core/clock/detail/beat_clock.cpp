/*
 * Converts between seconds and beats in double, whichever kind of clock is given. The constructors
 * validate the definition, and the two conversions then reject non-finite input, let std::visit
 * pick the beat_of or seconds_of overload for the clock's timing, and check the result before
 * returning it. For a mapped clock both directions choose one table interval and treat it as a
 * straight line, which also serves times and beats beyond the ends.
 */
#include "rhythm-core/clock/beat_clock.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base-core/invariant.hpp"
#include "base-core/musical_time.hpp"

namespace tarvel::rhythm {
namespace {

constexpr std::size_t max_beat_times = 131072;

// The smallest magnitude that rounds to infinity as a 32-bit float (the largest float plus half its
// last step); checking before narrowing keeps the conversion defined.
constexpr double float_overflow_threshold = 0x1.ffffffp+127;

// Strictly below, because a value equal to the threshold already rounds to infinity.
bool fits_float(double value) { return std::isfinite(value) && std::fabs(value) < float_overflow_threshold; }

// A Mapped clock that skipped new_beat_clock could index past its table; stop instead.
std::span<const float> checked_times(const BeatClock::Mapped& mapped) {
    if (mapped.beat_times.size() < 2) {
        base::invariant_failure("a mapped beat clock has at least two beat times");
    }
    return mapped.beat_times;
}

// The interval [i, i + 1] that converts `seconds`: the last entry at or before it, kept inside the
// table so that times outside it extrapolate along the first or last interval.
std::size_t interval_at_seconds(std::span<const float> times, float seconds) {
    // Counts the entries at or before `seconds`. In the table 0, 0.5, 1.5 the time 0.5 gives 2,
    // hence interval 1; the time 2.0 gives 3, and the minimum brings it back to interval 1. A
    // count of 0 must be caught before the subtraction, which would wrap.
    const auto at_or_before =
        static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), seconds) - times.begin());
    const std::size_t last = times.size() - 2;
    return at_or_before == 0 ? 0 : std::min(at_or_before - 1, last);
}

std::size_t interval_at_beat(std::span<const float> times, double beat) {
    const double last = static_cast<double>(times.size() - 2);
    // Clamped while still a double: a negative or huge beat has no defined conversion to size_t.
    // The beat must not be NaN, which seconds_at_beat ensures.
    return static_cast<std::size_t>(std::clamp(std::floor(beat), 0.0, last));
}

double beat_of(const BeatClock::Uniform& uniform, float seconds) {
    return base::beats_in_seconds(static_cast<double>(seconds) - uniform.offset, uniform.tempo);
}

double beat_of(const BeatClock::Mapped& mapped, float seconds) {
    const auto times = checked_times(mapped);
    const std::size_t i = interval_at_seconds(times, seconds);
    const double start = times[i];
    const double next = times[i + 1];
    // The divisor is above 0 because a validated table strictly increases. With the table 0, 0.5,
    // 1.5 the time 1.0 gives 1 + 0.5 / 1.0 = 1.5.
    return static_cast<double>(i) + (static_cast<double>(seconds) - start) / (next - start);
}

double seconds_of(const BeatClock::Uniform& uniform, double beat) {
    return base::seconds_in_beats(beat, uniform.tempo) + uniform.offset;
}

double seconds_of(const BeatClock::Mapped& mapped, double beat) {
    const auto times = checked_times(mapped);
    const std::size_t i = interval_at_beat(times, beat);
    const double start = times[i];
    const double next = times[i + 1];
    // Below beat 0 the interval stays 0 and the factor turns negative: beat −1 with a first
    // interval of 0.5 s from time 0 gives −0.5 s.
    return start + (next - start) * (beat - static_cast<double>(i));
}

}  // namespace

std::string to_string(const BeatClockError& error) {
    switch (error) {
        case BeatClockError::InvalidDefinition:
            return "beat clock definition is invalid";
        case BeatClockError::NonFiniteInput:
            return "beat clock input must be finite";
        case BeatClockError::NonFiniteResult:
            return "beat clock result is not finite";
    }
    base::invariant_failure("beat clock error has a text");
}

std::expected<BeatClock, BeatClockError> new_beat_clock(float tempo, float offset) {
    // Written as a negated comparison so that a NaN tempo fails here too.
    if (!(tempo > 0.0f) || !std::isfinite(tempo) || !std::isfinite(offset)) {
        return std::unexpected(BeatClockError::InvalidDefinition);
    }
    return BeatClock{BeatClock::Uniform{static_cast<double>(tempo), static_cast<double>(offset)}};
}

std::expected<BeatClock, BeatClockError> new_beat_clock(std::span<const float> beat_times) {
    if (beat_times.size() < 2 || beat_times.size() > max_beat_times) {
        return std::unexpected(BeatClockError::InvalidDefinition);
    }
    if (!std::ranges::all_of(beat_times, [](float time) { return std::isfinite(time); })) {
        return std::unexpected(BeatClockError::InvalidDefinition);
    }
    for (std::size_t i = 0; i + 1 < beat_times.size(); ++i) {
        const bool increasing = beat_times[i + 1] > beat_times[i];
        // Two finite floats can still differ by more than a float holds, as the lowest and the
        // largest do, so the difference is tested as well as the order.
        if (!increasing || !std::isfinite(beat_times[i + 1] - beat_times[i])) {
            return std::unexpected(BeatClockError::InvalidDefinition);
        }
    }
    // The clock keeps just the span, so entries changed after this point are not validated again.
    return BeatClock{BeatClock::Mapped{beat_times}};
}

std::expected<double, BeatClockError> beat_at_seconds(const BeatClock& clock, float seconds) {
    if (!std::isfinite(seconds)) return std::unexpected(BeatClockError::NonFiniteInput);
    const double beat = std::visit([seconds](const auto& timing) { return beat_of(timing, seconds); }, clock.timing);
    if (!std::isfinite(beat)) return std::unexpected(BeatClockError::NonFiniteResult);
    return beat;
}

std::expected<float, BeatClockError> seconds_at_beat(const BeatClock& clock, double beat) {
    if (!std::isfinite(beat)) return std::unexpected(BeatClockError::NonFiniteInput);
    const double seconds = std::visit([beat](const auto& timing) { return seconds_of(timing, beat); }, clock.timing);
    if (!fits_float(seconds)) return std::unexpected(BeatClockError::NonFiniteResult);
    return static_cast<float>(seconds);
}

}  // namespace tarvel::rhythm
