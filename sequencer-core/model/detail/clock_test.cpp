/*
 * Checks the bar arithmetic of the clock functions with hand-worked tick values, mostly at 960
 * ticks per quarter, where a 4/4 bar is 3840 ticks and a 3/4 bar 2880. Most tests run a table of
 * cases; rejection cases compare the full message text, which also pins the order in which rules
 * are tried. make_clock supplies valid clocks, and span_shapes flattens the span iterator's output
 * so that whole bar layouts can be compared at once. Windows and remaps are judged by the layouts
 * they produce against those of their source.
 */
#include "sequencer-core/model/clock.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base-core/invariant.hpp"

namespace tarvel::sequencer {
namespace {

constexpr std::uint64_t max_tick = std::numeric_limits<std::uint64_t>::max();

Clock make_clock(std::uint64_t length, std::vector<MeterPoint> points = {}, TimeSignature meter = {4, 4},
                 std::uint16_t ticks_per_quarter = 960) {
    auto clock = build_clock(meter.numerator, meter.denominator, ticks_per_quarter, length, points, 0);
    if (!clock) ADD_FAILURE() << to_string(clock.error());
    return clock.value_or(Clock{});
}

// 4/4 up to tick 5760 (half way through bar 1), then 3/4 entered a beat into its bar: the new
// segment starts bar 2, and bar lines fall at 7680, 10560, ...
Clock meter_change_clock() { return make_clock(15360, {MeterPoint{{}, 5760, 960, 3, 4}}); }

// The part of a span that the layout tests compare. Beat groups and beat length are not carried
// over, so a difference in those goes unnoticed here.
struct SpanShape {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t offset_in_bar;
    std::uint64_t bar_ordinal;
    std::uint64_t bar_ticks;
    TimeSignature meter;

    bool operator==(const SpanShape&) const = default;
};

// Drains the iterator until it returns nullopt; an empty range gives an empty list.
std::vector<SpanShape> span_shapes(const Clock& clock, std::uint64_t start, std::uint64_t end) {
    std::vector<SpanShape> shapes;
    auto spans = clock_spans(clock, start, end);
    while (const auto span = spans.next_clock_span()) {
        shapes.push_back(
            {span->start_tick, span->end_tick, span->offset_in_bar, span->bar_ordinal, span->bar_ticks, span->meter});
    }
    return shapes;
}

TEST(MeterGeometry, DividesTheWholeNoteExactly) {
    struct Case {
        std::uint8_t numerator;
        std::uint8_t denominator;
        std::uint64_t ticks_per_quarter;
        std::uint64_t beat_ticks;
        std::uint64_t bar_ticks;
    };
    // Beat is 4 * resolution / denominator, so 3/16 at 24 gives 96 / 16 = 6 and a bar of 18. The
    // 32/1 row has a beat longer than a quarter: 4 * 9600 = 38400, times 32 for the bar.
    const Case cases[] = {
        {4, 4, 960, 960, 3840}, {7, 8, 960, 480, 3360}, {6, 8, 960, 480, 2880},
        {3, 16, 24, 6, 18},     {3, 32, 24, 3, 9},      {32, 1, 9600, 38400, 1228800},
    };
    for (const Case& c : cases) {
        const auto geometry = meter_geometry(c.numerator, c.denominator, c.ticks_per_quarter);
        ASSERT_TRUE(geometry) << to_string(geometry.error());
        EXPECT_EQ(geometry->beat_ticks, c.beat_ticks);
        EXPECT_EQ(geometry->bar_ticks, c.bar_ticks);
    }
}

TEST(MeterGeometry, RejectsMetersTheResolutionCannotCarry) {
    struct Case {
        std::uint8_t numerator;
        std::uint8_t denominator;
        std::uint64_t ticks_per_quarter;
        const char* expected;
    };
    // The 0/4 row also has resolution 0 and expects the meter message, which fixes the order of
    // the checks. In the last row the beat is max_tick and still fits, but the bar is four times
    // that and does not.
    const Case cases[] = {
        {3, 32, 20,
         "meter TimeSignature { numerator: 3, denominator: 32 } has fractional "
         "denominator-unit ticks at resolution 20"},
        {4, 4, 0, "quarter-note resolution must be nonzero"},
        {5, 3, 960, "invalid time signature TimeSignature { numerator: 5, denominator: 3 }"},
        {0, 4, 0, "invalid time signature TimeSignature { numerator: 0, denominator: 4 }"},
        {4, 4, max_tick, "bar ordinal exceeds the integer timeline range"},
    };
    for (const Case& c : cases) {
        const auto geometry = meter_geometry(c.numerator, c.denominator, c.ticks_per_quarter);
        ASSERT_FALSE(geometry) << c.expected;
        EXPECT_EQ(to_string(geometry.error()), c.expected);
    }
}

TEST(BuildClock, RejectsInvalidMapsWithTheFirstFailure) {
    struct Case {
        const char* name;
        std::uint64_t length;
        std::vector<MeterPoint> points;
        std::uint64_t first_ordinal;
        const char* expected;
    };
    // The zero-group row has 0 + 4 + 3 = 7 in no more than seven groups, so nothing but the check
    // for zero can refuse it. A phase of 2880 equals the 3/4 bar length and is just out of range.
    // The last row spans two bars, which would take the ordinal two past the 64-bit maximum.
    const Case cases[] = {
        {"zero length", 0, {}, 0, "timeline length must be nonzero"},
        {"point at the length", 15360, {{{}, 15360, 0, 3, 4}}, 0, "meter point 0 must start before timeline end 15360"},
        {"same start",
         15360,
         {{{}, 3840, 0, 3, 4}, {{}, 3840, 0, 4, 4}},
         0,
         "meter points must have strictly increasing start ticks (point 1)"},
        {"point meter",
         15360,
         {{{}, 3840, 0, 5, 3}},
         0,
         "invalid time signature TimeSignature { numerator: 5, denominator: 3 }"},
        {"groups short of the numerator",
         15360,
         {{{3, 3}, 0, 0, 7, 8}},
         0,
         "meter point 0 groups must be positive and sum to the numerator"},
        {"zero group",
         15360,
         {{{}, 0, 0, 4, 4}, {{0, 4, 3}, 3840, 0, 7, 8}},
         0,
         "meter point 1 groups must be positive and sum to the numerator"},
        {"more groups than beats",
         15360,
         {{{1, 1, 1, 1}, 0, 0, 3, 4}},
         0,
         "meter point 0 groups must be positive and sum to the numerator"},
        {"phase of a whole bar",
         15360,
         {{{}, 3840, 2880, 3, 4}},
         0,
         "meter point 0 phase 2880 must be less than bar length 2880"},
        {"ordinal beyond 64 bits", 7680, {}, max_tick, "bar ordinal exceeds the integer timeline range"},
    };
    for (const Case& c : cases) {
        const auto clock = build_clock(4, 4, 960, c.length, c.points, c.first_ordinal);
        ASSERT_FALSE(clock) << c.name;
        EXPECT_EQ(to_string(clock.error()), c.expected) << c.name;
    }
}

TEST(BuildClock, CountsTheCanonicalSegmentAgainstTheLimit) {
    std::vector<MeterPoint> points(max_clock_segments);
    // Starts run from 1 to 65536, leaving tick 0 uncovered. The added initial segment makes 65537,
    // one over the limit, while the length of 1 << 20 keeps the points themselves in range.
    for (std::size_t i = 0; i < points.size(); ++i) points[i].start_tick = i + 1;
    const auto too_many = build_clock(4, 4, 960, 1 << 20, points, 0);
    ASSERT_FALSE(too_many);
    EXPECT_EQ(to_string(too_many.error()), "meter-point count exceeds 65536");

    points[0].start_tick = 0;  // no canonical segment: exactly at the limit
    const auto at_limit = build_clock(4, 4, 960, 1 << 20, points, 0);
    ASSERT_TRUE(at_limit) << to_string(at_limit.error());
    EXPECT_EQ(at_limit->segments.size(), max_clock_segments);
}

TEST(BuildClock, AddsACanonicalSegmentOnlyWhenTickZeroIsUnmapped) {
    const Clock empty = make_clock(15360);
    ASSERT_EQ(empty.segments.size(), 1u);
    EXPECT_EQ(empty.segments[0], (ClockSegment{{}, 0, 0, 4, 4, 960, 3840, 0}));
    EXPECT_EQ(empty.initial_meter, (TimeSignature{4, 4}));
    EXPECT_EQ(empty.length_ticks, 15360u);

    // A point at tick 0 takes the place of the initial segment instead of following it, so there
    // is still one segment, now with the groups.
    const Clock restated = make_clock(15360, {MeterPoint{{2, 2}, 0, 0, 4, 4}});
    ASSERT_EQ(restated.segments.size(), 1u);
    EXPECT_EQ(restated.segments[0].beat_groups, (std::vector<std::uint8_t>{2, 2}));

    // With no points, the ordinal passed in lands on the initial segment unchanged.
    const auto offset = build_clock(4, 4, 960, 15360, {}, 7);
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->segments[0].first_bar_ordinal, 7u);
}

TEST(BuildClock, NumbersTheBarThatHoldsEachMeterChange) {
    struct Case {
        const char* name;
        MeterPoint point;
        std::uint64_t first_bar_ordinal;
    };
    // At tick 1920 the running 4/4 bar is at offset 1920. A point there continues bar 0 if it has
    // the same meter and that phase. A 2/2 bar is also 3840 ticks long, yet the different meter
    // opens bar 1. At 7680 the offset is 0, so the point belongs to bar 2 even with a phase of
    // 960.
    const Case cases[] = {
        {"3/4 on the bar line", {{}, 3840, 0, 3, 4}, 1},
        {"3/4 inside bar 0 starts bar 1", {{}, 1920, 0, 3, 4}, 1},
        {"4/4 with the running phase continues bar 0", {{}, 1920, 1920, 4, 4}, 0},
        {"other meter with the running phase starts bar 1", {{}, 1920, 1920, 2, 2}, 1},
        {"4/4 with another phase starts bar 1", {{}, 1920, 960, 4, 4}, 1},
        {"on the bar line with a phase stays in bar 2", {{}, 7680, 960, 3, 4}, 2},
    };
    for (const Case& c : cases) {
        // None of the points is at tick 0, so segment 0 is the initial 4/4 and segment 1 comes
        // from the point.
        const Clock clock = make_clock(15360, {c.point});
        ASSERT_EQ(clock.segments.size(), 2u) << c.name;
        EXPECT_EQ(clock.segments[1].first_bar_ordinal, c.first_bar_ordinal) << c.name;
    }
}

TEST(ClockPosition, LocatesTicksAcrossAMeterChange) {
    const Clock clock = meter_change_clock();
    struct Case {
        std::uint64_t tick;
        std::uint64_t bar_ordinal;
        std::uint64_t offset_in_bar;
        TimeSignature meter;
    };
    // Ticks on both sides of a bar line and of the change. The last row is the closing tick: 15360
    // - 5760 + 960 = 10560, which is three 2880-tick bars and 1920 more, so bar 2 + 3 = 5.
    const Case cases[] = {
        {0, 0, 0, {4, 4}},      {3839, 0, 3839, {4, 4}}, {5759, 1, 1919, {4, 4}},
        {5760, 2, 960, {3, 4}}, {7680, 3, 0, {3, 4}},    {15360, 5, 2880 - 960, {3, 4}},
    };
    for (const Case& c : cases) {
        const auto position = clock_position_at(clock, c.tick);
        ASSERT_TRUE(position) << c.tick;
        EXPECT_EQ(position->bar_ordinal, c.bar_ordinal) << c.tick;
        EXPECT_EQ(position->offset_in_bar, c.offset_in_bar) << c.tick;
        EXPECT_EQ(position->meter, c.meter) << c.tick;
        // Both meters count quarters, so a bar is the numerator times 960.
        EXPECT_EQ(position->bar_ticks, c.meter.numerator * 960u) << c.tick;
    }
    // One tick past the length is refused, and the message shows that tick as both ends of the
    // range.
    const auto past = clock_position_at(clock, 15361);
    ASSERT_FALSE(past);
    EXPECT_EQ(to_string(past.error()), "range 15361..15361 is outside timeline 0..15360");
}

TEST(ClockPosition, FindsSegmentsByBisection) {
    std::vector<MeterPoint> points;
    // One segment per bar, so a segment's index equals the number of its bar. The closing tick has
    // no segment of its own and must give the last one, 999.
    for (std::uint64_t bar = 0; bar < 1000; ++bar) points.push_back({{}, bar * 3840, 0, 4, 4});
    const Clock clock = make_clock(1000 * 3840, points);
    EXPECT_EQ(find_clock_segment(clock, 0), 0u);
    EXPECT_EQ(find_clock_segment(clock, 3839), 0u);
    EXPECT_EQ(find_clock_segment(clock, 3840), 1u);
    EXPECT_EQ(find_clock_segment(clock, 999 * 3840 + 5), 999u);
    EXPECT_EQ(find_clock_segment(clock, 1000 * 3840), 999u);
}

TEST(ClockSpans, CutRangesAtBarLinesAndMeterChanges) {
    const Clock plain = make_clock(15360);
    const Clock changed = meter_change_clock();
    struct Case {
        const char* name;
        const Clock* clock;
        std::uint64_t start;
        std::uint64_t end;
        std::vector<SpanShape> expected;
    };
    // Offsets are those at the span's start. The bar cut by the change shows up as two spans, 3840
    // to 5760 in 4/4 and 5760 to 7680 in 3/4, with a new ordinal since the meter differs. In the
    // last case 13000 is 2440 ticks past the bar line at 10560, and that bar ends at 13440.
    const Case cases[] = {
        {"two whole bars", &plain, 0, 7680, {{0, 3840, 0, 0, 3840, {4, 4}}, {3840, 7680, 0, 1, 3840, {4, 4}}}},
        {"partial bars", &plain, 1000, 5000, {{1000, 3840, 1000, 0, 3840, {4, 4}}, {3840, 5000, 0, 1, 3840, {4, 4}}}},
        {"empty range", &plain, 2000, 2000, {}},
        {"across the change",
         &changed,
         3840,
         11000,
         {{3840, 5760, 0, 1, 3840, {4, 4}},
          {5760, 7680, 960, 2, 2880, {3, 4}},
          {7680, 10560, 0, 3, 2880, {3, 4}},
          {10560, 11000, 0, 4, 2880, {3, 4}}}},
        {"to the end",
         &changed,
         13000,
         15360,
         {{13000, 13440, 2440, 4, 2880, {3, 4}}, {13440, 15360, 0, 5, 2880, {3, 4}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(span_shapes(*c.clock, c.start, c.end), c.expected) << c.name;
    }
}

TEST(ClockSpans, RefuseARangeOutsideTheClock) {
    const Clock clock = make_clock(15360);
    // The constructor refuses, before a span is asked for. The second range lies inside the clock
    // but runs backwards, so iteration would never meet its end.
    EXPECT_THROW((void)clock_spans(clock, 0, 15361), base::InvariantFailure);
    EXPECT_THROW((void)clock_spans(clock, 200, 100), base::InvariantFailure);
}

TEST(ClockWindow, RebasesASubRangeAtTickZero) {
    // The source clock is a temporary that is gone after this statement, so the window has to hold
    // its own data. It starts 1000 ticks into bar 0, which puts its first bar line at 3840 - 1000
    // = 2840.
    const auto window = clock_window(make_clock(15360), 1000, 5000);
    ASSERT_TRUE(window) << to_string(window.error());
    EXPECT_EQ(window->length_ticks, 4000u);
    ASSERT_EQ(window->segments.size(), 1u);
    EXPECT_EQ(window->segments[0], (ClockSegment{{}, 0, 1000, 4, 4, 960, 3840, 0}));
    EXPECT_EQ(span_shapes(*window, 0, 4000),
              (std::vector<SpanShape>{{0, 2840, 1000, 0, 3840, {4, 4}}, {2840, 4000, 0, 1, 3840, {4, 4}}}));
}

TEST(ClockWindow, KeepsBarsPhasesAndOrdinalsOfTheSource) {
    const Clock clock = make_clock(20000, {MeterPoint{{}, 5760, 960, 3, 4}, MeterPoint{{3, 4}, 12000, 0, 7, 8}});
    struct Range {
        std::uint64_t start;
        std::uint64_t end;
    };
    // The ranges take in the whole clock, both meter changes, a single tick at a change that has a
    // phase, and a start one tick before the 7/8 change.
    for (const Range r : {Range{0, 20000}, Range{4000, 13000}, Range{5760, 5761}, Range{11999, 20000}}) {
        const auto window = clock_window(clock, r.start, r.end);
        ASSERT_TRUE(window) << to_string(window.error());
        auto expected = span_shapes(clock, r.start, r.end);
        // Ticks are moved back by the window's start, while bar ordinals and offsets are left
        // alone because the window has to keep them.
        for (SpanShape& shape : expected) {
            shape.start -= r.start;
            shape.end -= r.start;
        }
        EXPECT_EQ(span_shapes(*window, 0, r.end - r.start), expected) << r.start;
    }
}

TEST(ClockWindow, RejectsRangesOutsideTheClock) {
    const Clock clock = make_clock(15360);
    struct Case {
        std::uint64_t start;
        std::uint64_t end;
        const char* expected;
    };
    // The range 100..100 lies inside the clock, so it passes the range check and fails as a zero
    // length instead.
    const Case cases[] = {
        {5000, 1000, "range 5000..1000 is outside timeline 0..15360"},
        {0, 15361, "range 0..15361 is outside timeline 0..15360"},
        {100, 100, "timeline length must be nonzero"},
    };
    for (const Case& c : cases) {
        const auto window = clock_window(clock, c.start, c.end);
        ASSERT_FALSE(window) << c.expected;
        EXPECT_EQ(to_string(window.error()), c.expected);
    }
}

TEST(RemapClock, CarriesBarsOntoThePerformanceTimeline) {
    const Clock bar_twice_source = make_clock(15360);
    // The same source bar played twice has to come out as bars 0 and 1, not as bar 0 twice: the
    // second copy starts on the running bar line at 3840.
    const PerformanceRange repeat[] = {{0, 3840, 0, 3840}, {0, 3840, 3840, 7680}};
    const auto repeated = remap_clock(bar_twice_source, repeat);
    ASSERT_TRUE(repeated) << to_string(repeated.error());
    EXPECT_EQ(repeated->length_ticks, 7680u);
    EXPECT_EQ(span_shapes(*repeated, 0, 7680),
              (std::vector<SpanShape>{{0, 3840, 0, 0, 3840, {4, 4}}, {3840, 7680, 0, 1, 3840, {4, 4}}}));
    // The join at 3840 has the same meter and phase 0 on a bar line, so it is redundant. No points
    // are left, and the result matches a plain clock of 7680 ticks.
    EXPECT_TRUE(canonical_meter_points(*repeated).empty());
    EXPECT_TRUE(meter_maps_equivalent(*repeated, make_clock(7680)));

    // Half a bar, then a whole bar of a 3/4 stretch: the cut bar counts, the next one is new.
    const Clock changed = meter_change_clock();
    // The first range stops at offset 1920 of a 4/4 bar. The second starts on a 3/4 bar line with
    // phase 0, which cannot continue it, so bar 1 begins at the join.
    const PerformanceRange cut[] = {{0, 1920, 0, 1920}, {7680, 10560, 1920, 4800}};
    const auto spliced = remap_clock(changed, cut);
    ASSERT_TRUE(spliced) << to_string(spliced.error());
    EXPECT_EQ(span_shapes(*spliced, 0, 4800),
              (std::vector<SpanShape>{{0, 1920, 0, 0, 3840, {4, 4}}, {1920, 4800, 0, 1, 2880, {3, 4}}}));
}

TEST(RemapClock, IdentityKeepsTheMeterMap) {
    const Clock clock = make_clock(20000, {MeterPoint{{}, 5760, 960, 3, 4}, MeterPoint{{3, 4}, 12000, 0, 7, 8}});
    // remap_clock always places a point at tick 0, which the source lacks. Here it restates the
    // initial 4/4 and is dropped from the canonical points, so the lists agree.
    const PerformanceRange identity[] = {{0, 20000, 0, 20000}};
    const auto remapped = remap_clock(clock, identity);
    ASSERT_TRUE(remapped) << to_string(remapped.error());
    EXPECT_TRUE(meter_maps_equivalent(*remapped, clock));
    EXPECT_TRUE(meter_points_equal(canonical_meter_points(*remapped), canonical_meter_points(clock)));
    EXPECT_EQ(span_shapes(*remapped, 0, 20000), span_shapes(clock, 0, 20000));
}

TEST(RemapClock, RejectsBrokenSpanLists) {
    const Clock clock = make_clock(15360);
    struct Case {
        const char* name;
        std::vector<PerformanceRange> spans;
        const char* expected;
    };
    // Some rows break more than one rule and show which is tried first: the empty source range
    // also has unequal lengths but is reported as empty. The late start has equal lengths of 3840
    // and fails because it begins at 5.
    const Case cases[] = {
        {"no spans", {}, "remapping needs 1..=65536 spans"},
        {"source past the end", {{0, 15361, 0, 15361}}, "range 0..15361 is outside timeline 0..15360"},
        {"reversed source", {{10, 5, 0, 5}}, "range 10..5 is outside timeline 0..15360"},
        {"empty source", {{5, 5, 0, 1}}, "remapping span 0: source and performance spans must be nonempty"},
        {"empty performance",
         {{0, 10, 0, 10}, {0, 10, 10, 10}},
         "remapping span 1: source and performance spans must be nonempty"},
        {"gap",
         {{0, 3840, 0, 3840}, {0, 3840, 4000, 7840}},
         "remapping span 1: performance spans must be contiguous and start at zero"},
        {"late start",
         {{0, 3840, 5, 3845}},
         "remapping span 0: performance spans must be contiguous and start at zero"},
        {"stretched", {{0, 3840, 0, 3841}}, "remapping span 0: source and performance lengths must match"},
    };
    for (const Case& c : cases) {
        const auto remapped = remap_clock(clock, c.spans);
        ASSERT_FALSE(remapped) << c.name;
        EXPECT_EQ(to_string(remapped.error()), c.expected) << c.name;
    }
    // These spans also overlap, all starting at performance tick 0, so expecting InvalidSpanCount
    // shows that the count is checked before the spans themselves.
    const std::vector<PerformanceRange> too_many(65537, PerformanceRange{0, 1, 0, 1});
    EXPECT_EQ(remap_clock(clock, too_many).error().kind, ClockError::Kind::InvalidSpanCount);
}

TEST(CanonicalMeterPoints, DropsPointsThatOnlyContinueTheBars) {
    // In 3/4 from 3840, a bar line falls at 6720, so phase 280 at 7000 is where the bar already
    // stands; both points are dropped. At 9600, again a bar line, the groups change. At 10000 the
    // bar is at offset 400 but the point says 0, so the grid moves and the point stays.
    const Clock clock = make_clock(20000, {
                                              MeterPoint{{}, 0, 0, 4, 4},          // restates
                                              MeterPoint{{}, 3840, 0, 3, 4},       // change
                                              MeterPoint{{}, 6720, 0, 3, 4},       // bar line
                                              MeterPoint{{}, 7000, 280, 3, 4},     // mid-bar
                                              MeterPoint{{1, 2}, 9600, 0, 3, 4},   // groups
                                              MeterPoint{{1, 2}, 10000, 0, 3, 4},  // phase
                                          });
    const std::vector<MeterPoint> expected = {
        {{}, 3840, 0, 3, 4},
        {{1, 2}, 9600, 0, 3, 4},
        {{1, 2}, 10000, 0, 3, 4},
    };
    EXPECT_TRUE(meter_points_equal(canonical_meter_points(clock), expected));
    // A matching prefix is not enough; the lists must have the same count.
    EXPECT_FALSE(meter_points_equal(canonical_meter_points(clock), std::span(expected).first(2)));
}

TEST(MeterMapsEquivalent, ComparesBarStructureNotItsSpelling) {
    const Clock plain = make_clock(15360);
    // All three points restate the running 4/4 grid: the bar line at 7680 has phase 0, and 9000 is
    // 1320 ticks after it.
    const Clock spelled = make_clock(
        15360, {MeterPoint{{}, 0, 0, 4, 4}, MeterPoint{{}, 7680, 0, 4, 4}, MeterPoint{{}, 9000, 1320, 4, 4}});
    // The same tick with phase 0 restarts the bar at 9000, so later bar lines no longer agree with
    // the plain clock.
    const Clock shifted = make_clock(15360, {MeterPoint{{}, 9000, 0, 4, 4}});
    const Clock grouped = make_clock(15360, {MeterPoint{{2, 2}, 0, 0, 4, 4}});
    const Clock waltz = make_clock(15360, {}, {3, 4});
    // The initial meter here is 4/4 but the point at tick 0 overrides it. Equivalence looks at
    // segment 0 and not at initial_meter, so this matches the 3/4 clock built without points.
    const Clock waltz_by_point = make_clock(15360, {MeterPoint{{}, 0, 0, 3, 4}});

    struct Case {
        const char* name;
        const Clock* a;
        const Clock* b;
        bool equivalent;
    };
    const Case cases[] = {
        {"redundant points", &plain, &spelled, true},
        {"a new bar grid", &plain, &shifted, false},
        {"groups", &plain, &grouped, false},
        {"another initial meter", &plain, &waltz, false},
        {"the same meter by point or by default", &waltz, &waltz_by_point, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meter_maps_equivalent(*c.a, *c.b), c.equivalent) << c.name;
        // Repeated with the arguments swapped, since the result must not depend on their order.
        EXPECT_EQ(meter_maps_equivalent(*c.b, *c.a), c.equivalent) << c.name;
    }
}

TEST(SongClock, BuildsFromTheSongsMeterFields) {
    Song song;
    song.schema = 3;
    song.time_signature = {6, 8};
    song.length_ticks = 8640;
    // A 6/8 bar is 6 * 480 = 2880 ticks with the resolution the Song starts out with, so tick 5760
    // is the end of two bars and the 2/4 segment begins bar 2.
    song.meter_map = {MeterPoint{{}, 5760, 0, 2, 4}};
    const auto clock = song_clock(song);
    ASSERT_TRUE(clock);
    ASSERT_EQ(clock->segments.size(), 2u);
    EXPECT_EQ(clock->segments[0].bar_ticks, 2880u);
    EXPECT_EQ(clock->segments[1].first_bar_ordinal, 2u);

    // The clock's own message is expected behind the prefix that the song error adds.
    song.ticks_per_quarter = 0;
    const auto error = song_clock(song);
    ASSERT_FALSE(error);
    EXPECT_EQ(to_string(error.error()), "invalid song model: quarter-note resolution must be nonzero");
}

}  // namespace
}  // namespace tarvel::sequencer
