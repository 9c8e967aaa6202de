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

// One meter span of a clock, with its geometry and the ordinal of the bar holding its start.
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

// The validated bar structure of a timeline: meter segments in start order.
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

// Why a clock cannot be built, located, windowed or remapped; to_string renders the fixed text.
struct ClockError {
    enum class Kind : std::uint8_t {
        InvalidMeter,
        ZeroResolution,
        InexactResolution,
        ZeroLength,
        TooManyMeterPoints,
        PointOutOfRange,
        UnorderedPoints,
        InvalidBeatGroups,
        InvalidPhase,
        InvalidRange,
        InvalidSpanCount,
        InvalidSpan,
        ArithmeticOverflow,
    };
    Kind kind;
    TimeSignature meter{};                // InvalidMeter, InexactResolution
    std::uint64_t ticks_per_quarter = 0;  // InexactResolution
    std::uint64_t index = 0;              // point or span index
    std::uint64_t length_ticks = 0;       // PointOutOfRange, InvalidRange
    std::uint64_t phase_ticks = 0;        // InvalidPhase
    std::uint64_t bar_ticks = 0;          // InvalidPhase
    std::uint64_t start = 0;              // InvalidRange
    std::uint64_t end = 0;                // InvalidRange
    std::string_view reason{};            // InvalidSpan: a fixed text

    bool operator==(const ClockError&) const = default;
};

// "invalid time signature ...", "range 0..15361 is outside timeline 0..15360", ...
[[nodiscard]] std::string to_string(const ClockError& error);

// The ticks of one beat (the denominator unit) and of one bar of a meter.
struct MeterGeometry {
    std::uint64_t beat_ticks = 0;
    std::uint64_t bar_ticks = 0;
};

// Exact beat and bar lengths of a meter at a resolution; a beat that is not whole is an error.
[[nodiscard]] std::expected<MeterGeometry, ClockError> meter_geometry(std::uint8_t numerator, std::uint8_t denominator,
                                                                      std::uint64_t ticks_per_quarter);
// Builds the clock of a timeline from its initial meter and meter points; bars are numbered from
// `first_bar_ordinal`.
[[nodiscard]] std::expected<Clock, ClockError> build_clock(std::uint8_t numerator, std::uint8_t denominator,
                                                           std::uint16_t ticks_per_quarter, std::uint64_t length_ticks,
                                                           std::span<const MeterPoint> points,
                                                           std::uint64_t first_bar_ordinal);
// The clock of a song, its errors as InvalidSong texts.
[[nodiscard]] std::expected<Clock, SongError> song_clock(const Song& song);
// Locates a tick in 0..=length; the length itself lies in the last segment.
[[nodiscard]] std::expected<ClockPosition, ClockError> clock_position_at(const Clock& clock, std::uint64_t tick);
// Index of the last segment whose start is at or before `tick`.
[[nodiscard]] std::size_t find_clock_segment(const Clock& clock, std::uint64_t tick);

// Walks start..end bar by bar, never rescanning from the start. Callers keep start <= end <= length;
// a range outside the clock stops on an invariant failure instead of walking past its end.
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
// The bar-by-bar spans of start..end; callers keep start <= end <= length.
[[nodiscard]] ClockSpanIterator clock_spans(const Clock& clock, std::uint64_t start, std::uint64_t end);

// The sub-clock of start..end re-based at tick 0, keeping the bars, phases and ordinals.
[[nodiscard]] std::expected<Clock, ClockError> clock_window(const Clock& clock, std::uint64_t start, std::uint64_t end);
// The clock of a performance timeline laid out by contiguous source-to-performance spans.
[[nodiscard]] std::expected<Clock, ClockError> remap_clock(const Clock& clock, std::span<const PerformanceRange> spans);
// The meter points of the clock's segments that are not redundant, in order.
[[nodiscard]] std::vector<MeterPoint> canonical_meter_points(const Clock& clock);
// True when both clocks describe the same bar structure: the same meter, grouping and phase at
// tick 0 and the same changes after it, ignoring points that only continue the running bars.
[[nodiscard]] bool meter_maps_equivalent(const Clock& a, const Clock& b);
// Field-by-field equality of two meter maps.
[[nodiscard]] bool meter_points_equal(std::span<const MeterPoint> a, std::span<const MeterPoint> b);

}  // namespace tarvel::sequencer
