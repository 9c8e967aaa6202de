#pragma once
// The metrical clock: which bar a tick lies in, where in the bar, under which meter and grouping.
// Built from a song's initial meter, resolution, length and meter map, it is the only authority on
// bar boundaries. Exact integer arithmetic throughout: a meter the resolution cannot represent is an
// error, never a rounding.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sequencer-core/model/song.hpp"

namespace tarvel::sequencer {

inline constexpr std::size_t max_clock_segments = 65536;

struct ClockSegment {
    std::vector<std::uint8_t> beat_groups;
    std::uint64_t start_tick = 0;
    std::uint64_t phase_ticks = 0;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    std::uint64_t beat_ticks = 0;
    std::uint64_t bar_ticks = 0;
    std::uint64_t first_bar_ordinal = 0;  // the bar that contains start_tick

    bool operator==(const ClockSegment&) const = default;
};

struct Clock {
    std::vector<ClockSegment> segments;  // never empty; segment 0 starts at tick 0
    std::uint64_t length_ticks = 0;
    TimeSignature initial_meter;
    std::uint16_t ticks_per_quarter = 0;

    bool operator==(const Clock&) const = default;
};

// A located tick. The groups are borrowed from the clock.
struct ClockPosition {
    std::span<const std::uint8_t> beat_groups;
    std::uint64_t beat_ticks = 0;
    std::uint64_t bar_ticks = 0;
    std::uint64_t offset_in_bar = 0;
    std::uint64_t bar_ordinal = 0;
    TimeSignature meter;
};

// The part of a tick range that lies inside one bar.
struct ClockSpan {
    std::span<const std::uint8_t> beat_groups;
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // exclusive
    std::uint64_t beat_ticks = 0;
    std::uint64_t bar_ticks = 0;
    std::uint64_t offset_in_bar = 0;  // of start_tick
    std::uint64_t bar_ordinal = 0;
    TimeSignature meter;
};

struct ClockError {
    enum class Kind : std::uint8_t {
        InvalidMeter, ZeroResolution, InexactResolution, ZeroLength, TooManyMeterPoints,
        PointOutOfRange, UnorderedPoints, InvalidBeatGroups, InvalidPhase, InvalidRange,
        InvalidSpanCount, InvalidSpan, ArithmeticOverflow,
    };
    Kind kind;
    TimeSignature meter{};               // InvalidMeter, InexactResolution
    std::uint64_t ticks_per_quarter = 0; // InexactResolution
    std::uint64_t index = 0;             // point or span index
    std::uint64_t length_ticks = 0;      // PointOutOfRange, InvalidRange
    std::uint64_t phase_ticks = 0;       // InvalidPhase
    std::uint64_t bar_ticks = 0;         // InvalidPhase
    std::uint64_t start = 0;             // InvalidRange
    std::uint64_t end = 0;               // InvalidRange
    std::string_view reason;             // InvalidSpan: a fixed text

    bool operator==(const ClockError&) const = default;
};

[[nodiscard]] std::string to_string(const ClockError& error);

struct MeterGeometry {
    std::uint64_t beat_ticks = 0;
    std::uint64_t bar_ticks = 0;
};

[[nodiscard]] std::expected<MeterGeometry, ClockError> meter_geometry(
    std::uint8_t numerator, std::uint8_t denominator, std::uint64_t ticks_per_quarter);
[[nodiscard]] std::expected<Clock, ClockError> build_clock(
    std::uint8_t numerator, std::uint8_t denominator, std::uint16_t ticks_per_quarter,
    std::uint64_t length_ticks, std::span<const MeterPoint> points,
    std::uint64_t first_bar_ordinal);
[[nodiscard]] std::expected<Clock, SongError> song_clock(const Song& song);
[[nodiscard]] std::expected<ClockPosition, ClockError> clock_position_at(const Clock& clock,
                                                                        std::uint64_t tick);
// Index of the last segment whose start is at or before `tick`.
[[nodiscard]] std::size_t find_clock_segment(const Clock& clock, std::uint64_t tick);

// Walks start..end bar by bar, never rescanning from the start. Callers keep start <= end <= length.
class ClockSpanIterator {
public:
    ClockSpanIterator(const Clock& clock, std::uint64_t start, std::uint64_t end);
    // The next span, or nullopt once the range is exhausted.
    [[nodiscard]] std::optional<ClockSpan> next_clock_span();

private:
    const Clock* clock_;
    std::uint64_t next_;
    std::uint64_t end_;
    std::size_t segment_;
};
[[nodiscard]] ClockSpanIterator clock_spans(const Clock& clock, std::uint64_t start,
                                            std::uint64_t end);

[[nodiscard]] std::expected<Clock, ClockError> clock_window(const Clock& clock,
                                                           std::uint64_t start, std::uint64_t end);
[[nodiscard]] std::expected<Clock, ClockError> remap_clock(const Clock& clock,
                                                          std::span<const PerformanceRange> spans);
// The meter points of the clock's segments that are not redundant, in order.
[[nodiscard]] std::vector<MeterPoint> canonical_meter_points(const Clock& clock);
[[nodiscard]] bool meter_maps_equivalent(const Clock& a, const Clock& b);
[[nodiscard]] bool meter_points_equal(std::span<const MeterPoint> a, std::span<const MeterPoint> b);

}  // namespace tarvel::sequencer
