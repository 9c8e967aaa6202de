/*
 * Moves straight note positions to swung ones by lengthening the first half of each swing unit and
 * shortening the second. Tick positions take an integer path: swing_tick derives the unit from the
 * meter and swing_offset_in_unit places the offset with 128-bit arithmetic. Beat positions take a
 * double path that can also map swung time back to straight. Unit boundaries stay fixed in both,
 * and both operations that take a meter return positions in compound meters as they came. Feel and
 * meter are checked before the position is used.
 */
#include "rhythm-core/feel/groove_feel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::rhythm {
namespace {

using u128 = unsigned __int128;

struct GrooveErrorText {
    GrooveError error;
    std::string_view text;
};

// An error without a row here makes to_string stop fatally.
constexpr std::array<GrooveErrorText, 4> groove_error_texts{{
    {GrooveError::SwingRatio, "swing ratio must be finite and in 1..=3"},
    {GrooveError::TickResolution,
     "tick resolution must be nonzero, represent the meter exactly, and fit mapped positions in u64"},
    {GrooveError::BeatPosition, "beat position must be finite"},
    {GrooveError::Meter, "meter must have 1..=32 units and a supported power-of-two denominator"},
}};

constexpr std::array<std::uint8_t, 6> supported_denominators{1, 2, 4, 8, 16, 32};

constexpr std::uint64_t millionth = 1'000'000;

bool ratio_is_valid(const GrooveFeel& feel) {
    // The ratio counts just for Swing; Straight and Triplet accept whatever it holds, even NaN.
    if (feel.kind != GrooveKind::Swing) return true;
    return std::isfinite(feel.ratio) && feel.ratio >= 1.0f && feel.ratio <= 3.0f;
}

bool meter_is_valid(Meter meter) {
    if (meter.numerator < 1 || meter.numerator > 32) return false;
    return std::ranges::find(supported_denominators, meter.denominator) != supported_denominators.end();
}

// Compound meters group their denominator beats in threes; swinging them would break the
// dotted beat, so their positions pass unchanged.
bool is_compound(Meter meter) { return meter.denominator >= 8 && meter.numerator > 2 && meter.numerator % 3 == 0; }

// The common checks, in the order every operation reports them.
std::expected<void, GrooveError> check_feel_and_meter(const GrooveFeel& feel, Meter meter) {
    if (!ratio_is_valid(feel)) return std::unexpected(GrooveError::SwingRatio);
    if (!meter_is_valid(meter)) return std::unexpected(GrooveError::Meter);
    return {};
}

// The effective long-to-short ratio in millionths: the swing ratio times 10^6 in double, where
// the product is exact, rounded half away from zero once. (A 32-bit product would round first.)
std::uint64_t ratio_millionths(const GrooveFeel& feel) {
    switch (feel.kind) {
        case GrooveKind::Straight:
            return millionth;
        case GrooveKind::Triplet:
            return 2 * millionth;
        case GrooveKind::Swing:
            // A ratio of 1.5 becomes 1,500,000.
            return base::round_saturating<std::uint64_t>(static_cast<double>(feel.ratio) *
                                                         static_cast<double>(millionth));
    }
    base::invariant_failure("groove kind is one of Straight, Swing, Triplet");
}

// Serves the double path and keeps the ratio as given, where ratio_millionths rounds it.
double effective_ratio(const GrooveFeel& feel) {
    switch (feel.kind) {
        case GrooveKind::Straight:
            return 1.0;
        case GrooveKind::Triplet:
            return 2.0;
        case GrooveKind::Swing:
            return static_cast<double>(feel.ratio);
    }
    base::invariant_failure("groove kind is one of Straight, Swing, Triplet");
}

// The swung offset of h inside one unit, h < unit; exact, rounded to the nearest tick.
std::uint64_t swung_offset_within_unit(std::uint64_t e, std::uint64_t h, std::uint64_t unit) {
    // Long and short parts together. Triplet with unit 480 has e = 2,000,000 and f = 3,000,000: h
    // = 240 gives 480 × e / f = 320, and h = 360 gives (240 × 1,000,000 + 480 × e) / f = 400. The
    // products can exceed 64 bits, hence u128.
    const u128 f = u128{e} + millionth;
    const u128 twice_h = u128{h} * 2;
    const u128 numerator = twice_h <= unit ? twice_h * e                                     // long note
                                           : (twice_h - unit) * millionth + u128{unit} * e;  // short note
    const u128 s = (numerator + f / 2) / f;
    // Rounding may reach the next unit: at ratio 3 and unit 480, h = 479 gives 479.5, rounded to
    // 480 and held at 479. The unit must not be 0, or the subtraction wraps.
    return static_cast<std::uint64_t>(std::min<u128>(s, unit - 1));
}

// The swing-unit fraction u mapped between straight and swung time, with d the long note's share.
double map_unit_position(double u, double d, SwingDirection direction) {
    const double c = std::floor(u);
    const double f = u - c;
    if (direction == SwingDirection::StraightToSwung) {
        // The midpoint 0.5 lands on d, where both branches meet. With d = 2/3, 0.25 maps to 1/3
        // and 0.75 to 5/6.
        if (f <= 0.5) return c + 2.0 * f * d;
        return c + d + (f - 0.5) * 2.0 * (1.0 - d);
    }
    // The inverse of the branches above. Valid ratios of 1 to 3 keep d between 0.5 and 0.75, so
    // neither divisor is 0.
    if (f <= d) return c + f / (2.0 * d);
    return c + 0.5 + (f - d) / (2.0 * (1.0 - d));
}

}  // namespace

std::string to_string(const GrooveError& error) {
    for (const auto& row : groove_error_texts) {
        if (row.error == error) return std::string(row.text);
    }
    base::invariant_failure("groove error has a text");
}

std::string format_groove_error(GrooveError error) { return to_string(error); }

std::expected<std::uint64_t, GrooveError> swing_offset_in_unit(const GrooveFeel& feel, std::uint64_t offset,
                                                               std::uint64_t unit) {
    if (!ratio_is_valid(feel)) return std::unexpected(GrooveError::SwingRatio);
    if (unit == 0) return std::unexpected(GrooveError::TickResolution);
    const std::uint64_t h = offset % unit;
    const std::uint64_t s = swung_offset_within_unit(ratio_millionths(feel), h, unit);
    // Whole units pass unchanged and h alone is swung. Near the top of the 64-bit range a later
    // offset could overflow, so the sum saturates.
    return base::saturating_add(offset - h, s);
}

std::expected<std::uint64_t, GrooveError> swing_tick(const GrooveFeel& feel, std::uint64_t tick,
                                                     std::uint64_t ticks_per_quarter, Meter meter) {
    if (auto checked = check_feel_and_meter(feel, meter); !checked) {
        return std::unexpected(checked.error());
    }
    if (ticks_per_quarter == 0) return std::unexpected(GrooveError::TickResolution);
    // Widened before multiplying, since four times a large resolution overflows 64 bits. With 480
    // ticks and denominator 8 the unit is 1920 / 8 = 240; with 3 ticks, 12 does not divide by 8
    // and is refused.
    const u128 whole = u128{ticks_per_quarter} * 4;
    if (whole % meter.denominator != 0) return std::unexpected(GrooveError::TickResolution);
    const u128 wide_unit = whole / meter.denominator;
    if (wide_unit > std::numeric_limits<std::uint64_t>::max()) {
        return std::unexpected(GrooveError::TickResolution);
    }
    // Placed after the resolution checks, so a compound meter still reports a bad resolution.
    if (is_compound(meter)) return tick;

    const auto unit = static_cast<std::uint64_t>(wide_unit);
    const std::uint64_t r = tick % unit;
    const auto offset = swing_offset_in_unit(feel, r, unit);
    if (!offset) return std::unexpected(offset.error());
    // Unlike swing_offset_in_unit, which saturates, a tick pushed past 64 bits is an error here.
    const auto swung = base::checked_add(tick - r, *offset);
    if (!swung) return std::unexpected(GrooveError::TickResolution);
    return *swung;
}

std::expected<double, GrooveError> swing_beat_position(const GrooveFeel& feel, double position, Meter meter,
                                                       SwingDirection direction) {
    if (auto checked = check_feel_and_meter(feel, meter); !checked) {
        return std::unexpected(checked.error());
    }
    if (!std::isfinite(position)) return std::unexpected(GrooveError::BeatPosition);
    if (is_compound(meter)) return position;

    const double unit_length = 4.0 / static_cast<double>(meter.denominator);
    const double bar_length = static_cast<double>(meter.numerator) * 4.0 / static_cast<double>(meter.denominator);
    // Rounding down keeps the remainder non-negative for positions before 0. In 4/4 with Triplet,
    // −0.5 falls in bar −1 with u = 3.5, which maps to 3 2/3 and returns −4 + 3 2/3 = −1/3.
    const double bar = std::floor(position / bar_length);
    const double u = (position - bar * bar_length) / unit_length;
    const double r = effective_ratio(feel);
    const double d = r / (1.0 + r);
    return bar * bar_length + unit_length * map_unit_position(u, d, direction);
}

}  // namespace tarvel::rhythm
