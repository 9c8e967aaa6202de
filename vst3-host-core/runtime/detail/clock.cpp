/*
 * Produces the transport for one chunk from whichever clock source is given. Fixed and default
 * clocks go through advance, which repairs bad tempo and time signature values and moves the
 * position by the chunk's offset. A provider's clock is not repaired: it is checked and either
 * returned as it came or refused with an error.
 */
#include "vst3-host-core/runtime/clock.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base-core/checked_math.hpp"
#include "base-core/musical_time.hpp"

namespace tarvel::vst3host {
namespace {

bool positive_finite(double value) { return std::isfinite(value) && value > 0; }

ProcessClock advance(FixedClock clock, double instance_rate, std::uint64_t start, std::uint64_t frames) {
    ProcessClock out;
    out.tempo = std::clamp(clock.tempo, 20.0, 400.0);
    // clamp lets NaN through because comparisons with it are false, so NaN needs its own step.
    // Infinity is already brought to 400.
    if (std::isnan(clock.tempo)) out.tempo = 20.0;
    out.numerator = std::max(clock.numerator, 1);
    out.denominator = std::max(clock.denominator, 1);
    // Capped before the cast so that a huge start cannot turn negative.
    const auto offset =
        static_cast<std::int64_t>(std::min<std::uint64_t>(start, std::numeric_limits<std::int64_t>::max()));
    out.project_samples = base::saturating_add(clock.project_samples, offset);
    out.project_quarter_notes = clock.project_quarter_notes;
    // The instance's rate wins over the clock's own. If neither is positive and finite, the
    // quarter-note position stays at the block's start value.
    const double rate = positive_finite(instance_rate)       ? instance_rate
                        : positive_finite(clock.sample_rate) ? clock.sample_rate
                                                             : 0.0;
    if (rate > 0) out.project_quarter_notes += base::beats_in_frames(double(start), rate, out.tempo);
    out.sample_rate = clock.sample_rate;
    out.playing = clock.playing;
    out.frames = frames;
    return out;
}

bool acceptable(const ProcessClock& clock) {
    if (!positive_finite(clock.tempo) || !std::isfinite(clock.project_quarter_notes)) return false;
    if (clock.numerator <= 0 || clock.denominator <= 0) return false;
    // Optional fields are checked only when their flag is set. A bar may not start after the
    // current position.
    if (clock.has_bar_position &&
        (!std::isfinite(clock.bar_position) || clock.bar_position > clock.project_quarter_notes)) {
        return false;
    }
    // The start must lie strictly before the end, so an empty cycle is refused.
    if (clock.has_cycle && (!std::isfinite(clock.cycle_start) || !std::isfinite(clock.cycle_end) ||
                            !(clock.cycle_start < clock.cycle_end))) {
        return false;
    }
    return true;
}

}  // namespace

std::expected<ProcessClock, Vst3HostError> clock_for_chunk(const ClockSource& source, double instance_rate,
                                                           std::uint64_t start, std::uint64_t frames) {
    if (const auto* fixed = std::get_if<FixedClock>(&source)) return advance(*fixed, instance_rate, start, frames);
    if (std::holds_alternative<DefaultClock>(source)) {
        // Although not playing, this clock still reports positions that grow with start, counted
        // from 0 in every block.
        FixedClock stopped{.sample_rate = instance_rate, .tempo = 120};
        return advance(stopped, instance_rate, start, frames);
    }
    ClockProvider* provider = std::get<ClockProvider*>(source);
    auto clock = provider->chunk_clock(start, frames);
    if (!clock) return clock;
    // Fewer frames than asked for are accepted and mean a shorter chunk; more would run past the
    // range requested.
    if (clock->frames > frames)
        return std::unexpected(Vst3HostError(host_error::ClockOverrun{clock->frames, start, frames}));
    // A clock covering no frames would never move the chunk loop on.
    if (clock->frames == 0 || !acceptable(*clock)) {
        return std::unexpected(Vst3HostError(host_error::InvalidClockPosition{start}));
    }
    return clock;
}

}  // namespace tarvel::vst3host
