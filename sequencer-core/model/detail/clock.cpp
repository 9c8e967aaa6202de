/*
 * Divides a tick timeline into bars whose meter can change along the way, and answers where ticks
 * fall on it. build_clock validates meter points and turns them into segments sorted by start
 * tick, each numbered from the one before it. Position lookups and the span iterator find the
 * segment holding a tick and leave the bar arithmetic to locate. clock_window and remap_clock turn
 * parts of a clock back into meter points and run them through build_clock, so their results obey
 * the same rules. Bad input comes back as a ClockError, while a broken internal assumption goes to
 * base::invariant_failure.
 */
#include "sequencer-core/model/clock.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::sequencer {
namespace {

using Wide = unsigned __int128;

constexpr std::uint64_t max_tick = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t max_remap_spans = 65536;

constexpr std::string_view nonempty_spans = "source and performance spans must be nonempty";
constexpr std::string_view contiguous_spans = "performance spans must be contiguous and start at zero";
constexpr std::string_view matching_lengths = "source and performance lengths must match";

ClockError clock_error(ClockError::Kind kind) { return ClockError{.kind = kind}; }

ClockError invalid_range(std::uint64_t start, std::uint64_t end, std::uint64_t length) {
    return ClockError{.kind = ClockError::Kind::InvalidRange, .length_ticks = length, .start = start, .end = end};
}

ClockError invalid_span(std::uint64_t index, std::string_view reason) {
    return ClockError{.kind = ClockError::Kind::InvalidSpan, .index = index, .reason = reason};
}

TimeSignature meter_of(const ClockSegment& segment) { return TimeSignature{segment.numerator, segment.denominator}; }

struct BarLocation {
    std::uint64_t bar_ordinal = 0;
    std::uint64_t offset_in_bar = 0;
};

// Where `tick` (at or after the segment's start) falls on the segment's bar grid. The sum and
// quotient run in 128 bits so that only an ordinal beyond 64 bits can fail.
std::optional<BarLocation> locate(const ClockSegment& segment, std::uint64_t tick) {
    // The subtraction runs in 64 bits before widening, so a tick before the segment's start would
    // wrap. Adding the phase counts from the beginning of the bar the segment starts in: with
    // start 5760, phase 960 and 2880-tick bars, tick 7680 gives 1920 + 960 = 2880, one full bar
    // and offset 0.
    const Wide running = Wide{tick - segment.start_tick} + segment.phase_ticks;
    const Wide ordinal = Wide{segment.first_bar_ordinal} + running / segment.bar_ticks;
    if (ordinal > max_tick) return std::nullopt;
    return BarLocation{static_cast<std::uint64_t>(ordinal), static_cast<std::uint64_t>(running % segment.bar_ticks)};
}

// An empty list fits any numerator. A filled one must hold positive sizes that add up exactly: 3
// and 4 fit a numerator of 7, 3 and 3 do not.
bool beat_groups_fit(std::span<const std::uint8_t> groups, std::uint8_t numerator) {
    if (groups.empty()) return true;
    if (groups.size() > numerator) return false;
    unsigned sum = 0;
    for (const std::uint8_t group : groups) {
        if (group == 0) return false;
        sum += group;
    }
    return sum == numerator;
}

// The ordinal of the bar holding a new segment's start: a point that lands inside a running bar
// either continues it (same meter, matching phase) or starts the next bar.
std::optional<std::uint64_t> first_ordinal_after(const ClockSegment& previous, const MeterPoint& point) {
    const auto located = locate(previous, point.start_tick);
    if (!located) return std::nullopt;
    const bool same_meter = previous.numerator == point.numerator && previous.denominator == point.denominator;
    // On a bar line the located bar is already the new one, whatever phase the point carries.
    // Inside a bar, meter and phase must both match: against 3840-tick 4/4 bars, a 4/4 point at
    // 1920 with phase 1920 stays in bar 0, but a 2/2 point there starts bar 1 although its bars
    // are equally long.
    const bool continues = located->offset_in_bar == 0 || (point.phase_ticks == located->offset_in_bar && same_meter);
    if (continues) return located->bar_ordinal;
    return base::checked_add<std::uint64_t>(located->bar_ordinal, 1);
}

// The meter points built below carry no bar ordinal, so it travels here for clock_window to hand
// to build_clock.
struct WindowStart {
    TimeSignature meter;
    std::uint64_t bar_ordinal = 0;
};

// Appends the meter points that describe start..end of `clock`, moved so that `start` lands on
// `destination`; returns the meter and bar ordinal in force at `start`.
std::expected<WindowStart, ClockError> append_window_points(const Clock& clock, std::uint64_t start, std::uint64_t end,
                                                            std::uint64_t destination,
                                                            std::vector<MeterPoint>& points) {
    const std::size_t first = find_clock_segment(clock, start);
    const ClockSegment& segment = clock.segments[first];
    const auto located = locate(segment, start);
    if (!located) return std::unexpected(clock_error(ClockError::Kind::ArithmeticOverflow));
    // remap_clock passes the same vector for each span, so this limit covers the joined list and
    // stops its growth early.
    if (points.size() >= max_clock_segments) {
        return std::unexpected(clock_error(ClockError::Kind::TooManyMeterPoints));
    }
    // The segment may have begun before `start`, so the point takes the phase reached at `start`,
    // not the segment's own. A window from tick 1000 of plain 4/4 gets phase 1000.
    points.push_back(
        MeterPoint{segment.beat_groups, destination, located->offset_in_bar, segment.numerator, segment.denominator});

    // A segment starting exactly at `end` lies outside the window. Those inside begin after
    // `start`, so they keep their own phase and the subtraction below cannot wrap.
    for (std::size_t i = first + 1; i < clock.segments.size() && clock.segments[i].start_tick < end; ++i) {
        const ClockSegment& later = clock.segments[i];
        if (points.size() >= max_clock_segments) {
            return std::unexpected(clock_error(ClockError::Kind::TooManyMeterPoints));
        }
        const auto moved = base::checked_add(destination, later.start_tick - start);
        if (!moved) return std::unexpected(clock_error(ClockError::Kind::ArithmeticOverflow));
        points.push_back(MeterPoint{later.beat_groups, *moved, later.phase_ticks, later.numerator, later.denominator});
    }
    return WindowStart{meter_of(segment), located->bar_ordinal};
}

// `total` holds the previous performance_end, so each span must begin where the last one stopped,
// the first at 0. Both ranges are known to run forward before their lengths are subtracted, which
// keeps the subtractions from wrapping. Source ranges may repeat or jump back, as they are not
// compared with each other.
std::expected<void, ClockError> check_remap_spans(const Clock& clock, std::span<const PerformanceRange> spans) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const PerformanceRange& span = spans[i];
        if (span.source_end < span.source_start || span.source_end > clock.length_ticks) {
            return std::unexpected(invalid_range(span.source_start, span.source_end, clock.length_ticks));
        }
        if (span.source_start == span.source_end || span.performance_start >= span.performance_end) {
            return std::unexpected(invalid_span(i, nonempty_spans));
        }
        if (span.performance_start != total) {
            return std::unexpected(invalid_span(i, contiguous_spans));
        }
        if (span.performance_end - span.performance_start != span.source_end - span.source_start) {
            return std::unexpected(invalid_span(i, matching_lengths));
        }
        total = span.performance_end;
    }
    return {};
}

// A segment that only continues the running bars (or, for segment 0, restates the initial meter)
// adds nothing to the bar structure.
bool is_redundant(const Clock& clock, std::size_t index) {
    const ClockSegment& segment = clock.segments[index];
    if (index == 0) {
        return meter_of(segment) == clock.initial_meter && segment.phase_ticks == 0 && segment.beat_groups.empty();
    }
    const ClockSegment& previous = clock.segments[index - 1];
    // Looking at the immediate predecessor is enough even if that one is redundant too, because a
    // redundant segment lies on the same grid as the one before it.
    if (meter_of(previous) != meter_of(segment) || previous.beat_groups != segment.beat_groups) {
        return false;
    }
    const auto located = locate(previous, segment.start_tick);
    // build_clock has already located each later segment's start within its predecessor, so
    // failing here means the clock did not come from it intact.
    if (!located) base::invariant_failure(base::invariant_text::clock_positions);
    return located->offset_in_bar == segment.phase_ticks;
}

// Bar ordinals are left out, so clocks numbered from different bars can still match.
bool same_bar_structure(const ClockSegment& a, const ClockSegment& b) {
    return a.start_tick == b.start_tick && a.phase_ticks == b.phase_ticks && meter_of(a) == meter_of(b) &&
           a.beat_groups == b.beat_groups;
}

// The segments that shape the bars: segment 0 always (it fixes the meter in force at tick 0),
// then every later segment that is not redundant.
std::vector<std::size_t> shaping_segments(const Clock& clock) {
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < clock.segments.size(); ++i) {
        // Keeping segment 0 unconditionally lets a clock with initial meter 3/4 match one that
        // sets 3/4 by a point at tick 0 under another initial meter.
        if (i == 0 || !is_redundant(clock, i)) indexes.push_back(i);
    }
    return indexes;
}

}  // namespace

std::string to_string(const ClockError& error) {
    using Kind = ClockError::Kind;
    switch (error.kind) {
        case Kind::InvalidMeter:
            return fmt::format("invalid time signature {}", debug_text(error.meter));
        case Kind::ZeroResolution:
            return "quarter-note resolution must be nonzero";
        case Kind::InexactResolution:
            return fmt::format("meter {} has fractional denominator-unit ticks at resolution {}",
                               debug_text(error.meter), error.ticks_per_quarter);
        case Kind::ZeroLength:
            return "timeline length must be nonzero";
        case Kind::TooManyMeterPoints:
            return fmt::format("meter-point count exceeds {}", max_clock_segments);
        case Kind::PointOutOfRange:
            return fmt::format("meter point {} must start before timeline end {}", error.index, error.length_ticks);
        case Kind::UnorderedPoints:
            return fmt::format("meter points must have strictly increasing start ticks (point {})", error.index);
        case Kind::InvalidBeatGroups:
            return fmt::format("meter point {} groups must be positive and sum to the numerator", error.index);
        case Kind::InvalidPhase:
            return fmt::format("meter point {} phase {} must be less than bar length {}", error.index,
                               error.phase_ticks, error.bar_ticks);
        case Kind::InvalidRange:
            return fmt::format("range {}..{} is outside timeline 0..{}", error.start, error.end, error.length_ticks);
        case Kind::InvalidSpanCount:
            return fmt::format("remapping needs 1..={} spans", max_remap_spans);
        case Kind::InvalidSpan:
            return fmt::format("remapping span {}: {}", error.index, error.reason);
        case Kind::ArithmeticOverflow:
            return "bar ordinal exceeds the integer timeline range";
    }
    return "unknown clock error";
}

// A beat is a whole note, four quarters, divided by the denominator, and must come out in whole
// ticks. For 7/8 at 960 the beat is 3840 / 8 = 480 and the bar 7 * 480 = 3360. At 20 ticks per
// quarter, 3/32 fails because 80 leaves a remainder of 16.
std::expected<MeterGeometry, ClockError> meter_geometry(std::uint8_t numerator, std::uint8_t denominator,
                                                        std::uint64_t ticks_per_quarter) {
    const TimeSignature meter{numerator, denominator};
    // The meter comes first because the remainder below divides by the denominator. A bad meter is
    // therefore reported ahead of a zero resolution.
    if (!validate_time_signature(numerator, denominator)) {
        return std::unexpected(ClockError{.kind = ClockError::Kind::InvalidMeter, .meter = meter});
    }
    if (ticks_per_quarter == 0) {
        return std::unexpected(clock_error(ClockError::Kind::ZeroResolution));
    }
    const Wide whole_note = Wide{ticks_per_quarter} * 4;
    if (whole_note % denominator != 0) {
        return std::unexpected(ClockError{
            .kind = ClockError::Kind::InexactResolution, .meter = meter, .ticks_per_quarter = ticks_per_quarter});
    }
    const Wide beat = whole_note / denominator;
    const Wide bar = beat * numerator;
    // Tested on the 128-bit value, since the products above can pass 64 bits. The beat is no
    // longer than the bar, so this covers both casts.
    if (bar > max_tick) return std::unexpected(clock_error(ClockError::Kind::ArithmeticOverflow));
    return MeterGeometry{static_cast<std::uint64_t>(beat), static_cast<std::uint64_t>(bar)};
}

// Stops at the first failure. A returned clock has at least one segment, the first at tick 0, with
// strictly increasing starts below length_ticks; the lookups further down depend on that.
std::expected<Clock, ClockError> build_clock(std::uint8_t numerator, std::uint8_t denominator,
                                             std::uint16_t ticks_per_quarter, std::uint64_t length_ticks,
                                             std::span<const MeterPoint> points, std::uint64_t first_bar_ordinal) {
    const auto initial = meter_geometry(numerator, denominator, ticks_per_quarter);
    if (!initial) return std::unexpected(initial.error());
    if (length_ticks == 0) return std::unexpected(clock_error(ClockError::Kind::ZeroLength));

    // A map that leaves tick 0 uncovered gets a segment of the initial meter there, which counts
    // towards the limit. Reading front() before the order is checked does no harm, as a later
    // point at tick 0 fails the ordering test.
    const bool canonical = points.empty() || points.front().start_tick != 0;
    const std::size_t segment_count = points.size() + (canonical ? 1 : 0);
    if (segment_count > max_clock_segments) {
        return std::unexpected(clock_error(ClockError::Kind::TooManyMeterPoints));
    }

    Clock clock{.segments = {},
                .length_ticks = length_ticks,
                .initial_meter = TimeSignature{numerator, denominator},
                .ticks_per_quarter = ticks_per_quarter};
    clock.segments.reserve(segment_count);
    if (canonical) {
        clock.segments.push_back(
            ClockSegment{{}, 0, 0, numerator, denominator, initial->beat_ticks, initial->bar_ticks, first_bar_ordinal});
    }

    for (std::size_t i = 0; i < points.size(); ++i) {
        const MeterPoint& point = points[i];
        if (point.start_tick >= length_ticks) {
            return std::unexpected(
                ClockError{.kind = ClockError::Kind::PointOutOfRange, .index = i, .length_ticks = length_ticks});
        }
        // Strict order also serves first_ordinal_after, whose locate call needs a tick at or after
        // the previous segment's start.
        if (i > 0 && points[i - 1].start_tick >= point.start_tick) {
            return std::unexpected(ClockError{.kind = ClockError::Kind::UnorderedPoints, .index = i});
        }
        const auto geometry = meter_geometry(point.numerator, point.denominator, ticks_per_quarter);
        if (!geometry) return std::unexpected(geometry.error());
        if (!beat_groups_fit(point.beat_groups, point.numerator)) {
            return std::unexpected(ClockError{.kind = ClockError::Kind::InvalidBeatGroups, .index = i});
        }
        if (point.phase_ticks >= geometry->bar_ticks) {
            return std::unexpected(ClockError{.kind = ClockError::Kind::InvalidPhase,
                                              .index = i,
                                              .phase_ticks = point.phase_ticks,
                                              .bar_ticks = geometry->bar_ticks});
        }
        // Stands as it is for a point at tick 0 that opens the clock; later segments are numbered
        // from their predecessor.
        std::uint64_t ordinal = first_bar_ordinal;
        if (!clock.segments.empty()) {
            const auto after = first_ordinal_after(clock.segments.back(), point);
            if (!after) return std::unexpected(clock_error(ClockError::Kind::ArithmeticOverflow));
            ordinal = *after;
        }
        clock.segments.push_back(ClockSegment{point.beat_groups, point.start_tick, point.phase_ticks, point.numerator,
                                              point.denominator, geometry->beat_ticks, geometry->bar_ticks, ordinal});
    }

    // Ordinals do not fall as ticks rise, so if the closing tick has a 64-bit ordinal, the ticks
    // before it do too. Span iteration relies on this. Two 3840-tick bars numbered from the 64-bit
    // maximum fail here.
    if (!locate(clock.segments.back(), length_ticks)) {
        return std::unexpected(clock_error(ClockError::Kind::ArithmeticOverflow));
    }
    return clock;
}

// Bars are numbered from 0, and a ClockError survives only as the message text of an InvalidSong
// error.
std::expected<Clock, SongError> song_clock(const Song& song) {
    auto clock = build_clock(song.time_signature.numerator, song.time_signature.denominator, song.ticks_per_quarter,
                             song.length_ticks, song.meter_map, 0);
    if (!clock) {
        return std::unexpected(SongError{SongError::Kind::InvalidSong, to_string(clock.error())});
    }
    return std::move(*clock);
}

// Bisects on start_tick, so the segments must be sorted, and picks the last one starting at or
// before `tick`. With starts 0 and 3840, tick 3839 gives 0 and tick 3840 gives 1. A tick past the
// length still gets the last segment, so callers check the range. They also index with the result,
// so the clock needs a segment.
std::size_t find_clock_segment(const Clock& clock, std::uint64_t tick) {
    const auto after = std::ranges::partition_point(
        clock.segments, [tick](const ClockSegment& segment) { return segment.start_tick <= tick; });
    const auto index = static_cast<std::size_t>(after - clock.segments.begin());
    return index == 0 ? 0 : index - 1;
}

// The closing tick itself is accepted and tells where the bars stand at the end, even part way
// through one.
std::expected<ClockPosition, ClockError> clock_position_at(const Clock& clock, std::uint64_t tick) {
    if (tick > clock.length_ticks) {
        return std::unexpected(invalid_range(tick, tick, clock.length_ticks));
    }
    const ClockSegment& segment = clock.segments[find_clock_segment(clock, tick)];
    const auto located = locate(segment, tick);
    if (!located) return std::unexpected(clock_error(ClockError::Kind::ArithmeticOverflow));
    return ClockPosition{segment.beat_groups,    segment.beat_ticks,   segment.bar_ticks,
                         located->offset_in_bar, located->bar_ordinal, meter_of(segment)};
}

// Keeps a pointer to `clock`, which must outlive the iterator and stay unchanged while it is in
// use.
ClockSpanIterator::ClockSpanIterator(const Clock& clock, std::uint64_t start, std::uint64_t end)
    : clock_(&clock), next_(start), end_(end), segment_(find_clock_segment(clock, start)) {
    // A range outside the clock would walk past its last bar forever.
    if (start > end || end > clock.length_ticks) {
        base::invariant_failure(base::invariant_text::clock_positions);
    }
}

// Returns the longest stretch from next_ that stays within one bar, one segment and the range.
// Each of these limits lies beyond next_, so a call that returns a span moves forward. In 3/4
// entered at 5760 with phase 960, the span runs to 5760 + 2880 - 960 = 7680.
std::optional<ClockSpan> ClockSpanIterator::next_clock_span() {
    if (next_ == end_) return std::nullopt;
    const auto& segments = clock_->segments;
    while (segment_ + 1 < segments.size() && segments[segment_ + 1].start_tick <= next_) {
        ++segment_;
    }
    const ClockSegment& segment = segments[segment_];
    const auto located = locate(segment, next_);
    if (!located) base::invariant_failure(base::invariant_text::clock_positions);

    const std::uint64_t segment_end =
        segment_ + 1 < segments.size() ? segments[segment_ + 1].start_tick : clock_->length_ticks;
    // Near the top of the 64-bit range the bar line may lie past the largest tick. Saturating
    // keeps it from wrapping below next_, and the other two limits then hold.
    const std::uint64_t bar_end = base::saturating_add(next_, segment.bar_ticks - located->offset_in_bar);
    const std::uint64_t span_end = std::min({end_, segment_end, bar_end});

    const ClockSpan span{segment.beat_groups,
                         next_,
                         span_end,
                         segment.beat_ticks,
                         segment.bar_ticks,
                         located->offset_in_bar,
                         located->bar_ordinal,
                         meter_of(segment)};
    next_ = span_end;
    return span;
}

ClockSpanIterator clock_spans(const Clock& clock, std::uint64_t start, std::uint64_t end) {
    return ClockSpanIterator(clock, start, end);
}

// Ticks restart at 0 but bars keep the source's numbers, because the ordinal found at `start` is
// passed on. An empty range within the clock is reported as ZeroLength, not InvalidRange.
std::expected<Clock, ClockError> clock_window(const Clock& clock, std::uint64_t start, std::uint64_t end) {
    if (end < start || end > clock.length_ticks) {
        return std::unexpected(invalid_range(start, end, clock.length_ticks));
    }
    if (start == end) return std::unexpected(clock_error(ClockError::Kind::ZeroLength));

    std::vector<MeterPoint> points;
    const auto window_start = append_window_points(clock, start, end, 0, points);
    if (!window_start) return std::unexpected(window_start.error());
    return build_clock(window_start->meter.numerator, window_start->meter.denominator, clock.ticks_per_quarter,
                       end - start, points, window_start->bar_ordinal);
}

// Lays source ranges end to end and numbers the bars from 0. At each join first_ordinal_after
// decides whether the running bar goes on: half a 4/4 bar followed by a range starting on a 3/4
// bar line leaves bar 0 short and opens bar 1 at the join.
std::expected<Clock, ClockError> remap_clock(const Clock& clock, std::span<const PerformanceRange> spans) {
    if (spans.empty() || spans.size() > max_remap_spans) {
        return std::unexpected(clock_error(ClockError::Kind::InvalidSpanCount));
    }
    if (auto checked = check_remap_spans(clock, spans); !checked) {
        return std::unexpected(checked.error());
    }

    std::vector<MeterPoint> points;
    for (const PerformanceRange& span : spans) {
        const auto appended =
            append_window_points(clock, span.source_start, span.source_end, span.performance_start, points);
        if (!appended) return std::unexpected(appended.error());
    }
    // The span list is not empty and each successful append adds a point, so front() exists. It
    // sits at tick 0 because the first performance_start must be 0.
    const MeterPoint& first = points.front();
    return build_clock(first.numerator, first.denominator, clock.ticks_per_quarter, spans.back().performance_end,
                       points, 0);
}

// Together with the clock's initial meter, resolution and length, the remaining points are enough
// to rebuild the same bars. A clock in its initial meter throughout, without groups, yields an
// empty list.
std::vector<MeterPoint> canonical_meter_points(const Clock& clock) {
    std::vector<MeterPoint> points;
    for (std::size_t i = 0; i < clock.segments.size(); ++i) {
        if (is_redundant(clock, i)) continue;
        const ClockSegment& segment = clock.segments[i];
        points.push_back(MeterPoint{segment.beat_groups, segment.start_tick, segment.phase_ticks, segment.numerator,
                                    segment.denominator});
    }
    return points;
}

// Length, resolution and bar numbering are not compared, just the segments that shape the bars.
bool meter_maps_equivalent(const Clock& a, const Clock& b) {
    const auto shaping_a = shaping_segments(a);
    const auto shaping_b = shaping_segments(b);
    return std::ranges::equal(shaping_a, shaping_b, [&](std::size_t i, std::size_t j) {
        return same_bar_structure(a.segments[i], b.segments[j]);
    });
}

// Redundant points count as differences here, unless both lists come from canonical_meter_points.
bool meter_points_equal(std::span<const MeterPoint> a, std::span<const MeterPoint> b) {
    return std::ranges::equal(a, b);
}

}  // namespace tarvel::sequencer
