/*
 * Pins stroke planning to exact ticks, so a change in pulse division, rounding, swing or silence
 * handling fails on a specific number. Most tests turn a small chart into a song, plan it with a
 * pop source through build_stroke_lists and read one list per chord; the offset helpers and the
 * fragment limit are called directly. In the default chart each chord fills one 1920-tick bar, so
 * list i is also bar i. Refusals are compared by their formatted text, so rewording an error
 * breaks a test too.
 */
#include "arranger-core/strum/catalog/score/strokes.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "base-core/invariant.hpp"
#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

using planner_test::Chart;

// Pop's authored pattern without fills: positions 0, 3, 4, 8, 10 and 14 on the bar's pulses.
GuitarSourceRecord plain_pop(std::uint8_t meter_factor = 0) {
    GuitarSetup setup = planner_test::standard_setup(8);
    // Set before the source is built from the setup, so that no fill stroke mixes with the
    // authored positions the tests compare.
    setup.fill = 0.0f;
    GuitarSourceRecord source = planner_test::catalog_source(BuiltinStyle::ModernPop, setup);
    source.meter_factor = meter_factor;
    return source;
}

// Keeps the list's order and sorts nothing, so comparing the result also checks that strokes come
// out in ascending time.
std::vector<std::uint64_t> ticks_of(const std::vector<StrokeEvent>& events) {
    std::vector<std::uint64_t> ticks;
    for (const StrokeEvent& e : events) ticks.push_back(e.tick);
    return ticks;
}

TEST(StrokePlanning, BarsDivideIntoPulsesByMeterAndGrouping) {
    struct Case {
        std::string_view name;
        std::uint8_t numerator;
        std::uint8_t denominator;
        // Empty leaves the grouping to the planner, which splits 5/8 as 2+3 and 7/8 as 2+2+3.
        std::vector<std::uint8_t> groups;
        std::vector<std::uint64_t> ticks;  // first bar at 480 ticks per quarter
    };
    const Case cases[] = {
        // One pulse per beat: 0, 360 | 480 | 960, 1200.
        {"3/4 three beats", 3, 4, {}, {0, 360, 480, 960, 1200}},
        // 2 + 3 eighths: 0, 360 | 480.
        {"5/8 as 2+3", 5, 8, {}, {0, 360, 480}},
        // 3 + 2 eighths: the triplet pulse puts sixteenth 3 at two thirds of 720.
        {"5/8 grouped 3+2", 5, 8, {3, 2}, {0, 480, 720}},
        {"7/8 as 2+2+3", 7, 8, {}, {0, 360, 480, 960, 1200}},
        // Three pulses of 720: 0, 480 | 720 | 1440, 1680.
        {"9/8 as 3+3+3", 9, 8, {}, {0, 480, 720, 1440, 1680}},
        {"4/4 four beats", 4, 4, {}, {0, 360, 480, 960, 1200, 1680}},
    };
    // A pulse takes four pattern positions, so position 10 is sixteenth 2 of the third pulse. In
    // 7/8 that pulse starts at 960 and is a 720-tick triplet, giving 960 + 240 = 1200. Positions
    // beyond the last pulse drop out: 3/4 has twelve, so 14 is not played.
    for (const Case& c : cases) {
        Chart chart;
        chart.numerator = c.numerator;
        chart.denominator = c.denominator;
        chart.beat_groups = c.groups;
        chart.bars = 1;
        const auto lists = build_stroke_lists(planner_test::chart_song(chart), plain_pop());
        ASSERT_TRUE(lists.has_value()) << c.name << ": " << format_guitar_error(lists.error());
        ASSERT_EQ(lists->size(), 1u);
        EXPECT_EQ(ticks_of(lists->front()), c.ticks) << c.name;
    }
}

TEST(StrokePlanning, FillBarsCloseOnTheirLastEighthOrPlayTheFillFigure) {
    // With fill 1 every fourth bar is a fill bar. Mode 0 adds an upstroke closing at 7/8 of it.
    GuitarSetup setup = planner_test::standard_setup(0);
    setup.fill = 1.0f;
    const GuitarSourceRecord strummed = planner_test::catalog_source(BuiltinStyle::ModernPop, setup);
    const sequencer::Song song = planner_test::chart_song(Chart{});
    const auto lists = build_stroke_lists(song, strummed);
    ASSERT_TRUE(lists.has_value());
    const auto& last_bar = (*lists)[3];
    const auto closing = std::ranges::find(last_bar, std::uint64_t{3 * 1920 + 1680}, &StrokeEvent::tick);
    ASSERT_NE(closing, last_bar.end());
    // Whole-event equality fixes role 1 with argument 5, the upstroke, and the absence of accent
    // and anchor, besides the tick.
    EXPECT_EQ(*closing, (StrokeEvent{3 * 1920 + 1680, 1, 5, 1, 0, 0, 1}));
    // Bars 0 to 2 are not fourth bars, so even fill 1 must leave no closing mark there.
    for (std::size_t bar = 0; bar < 3; ++bar) {
        EXPECT_TRUE(std::ranges::none_of((*lists)[bar], [](const auto& e) { return e.closing != 0; })) << bar;
    }
    // Mode 4 plays the fill figure in the last two pulses, every stroke marked closing.
    setup.playing_mode = 4;
    const GuitarSourceRecord figures = planner_test::catalog_source(BuiltinStyle::ModernPop, setup);
    const auto figured = build_stroke_lists(song, figures);
    ASSERT_TRUE(figured.has_value());
    for (const StrokeEvent& e : (*figured)[3]) {
        // Event ticks count from the song's start; taking off 5760, where the fourth bar begins,
        // gives the place inside it. The last two of its four 480-tick pulses start at 960.
        const std::uint64_t in_bar = e.tick - 3 * 1920;
        if (in_bar >= 960 && e.tick != 3 * 1920) {
            EXPECT_EQ(e.closing, 1) << e.tick;
        }
    }
}

TEST(StrokePlanning, DoubleMeterFactorLaysEachBarOutTwiceAtHalfTheOffsets) {
    Chart chart;
    chart.bars = 1;
    const auto lists = build_stroke_lists(planner_test::chart_song(chart), plain_pop(2));
    ASSERT_TRUE(lists.has_value());
    // Each pass halves the pattern's offsets, 360 to 180 for example, and the second pass starts
    // at 960, so the last stroke is 960 + 1680 / 2 = 1800.
    const std::vector<std::uint64_t> expected = {0, 180, 240, 480, 600, 840, 960, 1140, 1200, 1440, 1560, 1800};
    EXPECT_EQ(ticks_of(lists->front()), expected);
}

TEST(StrokePlanning, HalfMeterFactorSpreadsOnePatternBarOverTwoBars) {
    const sequencer::ClockSpan even{{}, 0, 1920, 480, 1920, 0, 0, {4, 4}};
    const sequencer::ClockSpan odd{{}, 1920, 3840, 480, 1920, 0, 1, {4, 4}};
    // The first bar of the pair keeps pattern offsets below 960 and doubles them, 480 to 960. The
    // second keeps those from 960 up and counts them from there, so 960 lands on 0. An offset that
    // belongs to the other bar comes back with false.
    EXPECT_EQ(map_meter_factor(even, 1, 0, 480), std::pair(true, std::uint64_t{960}));
    EXPECT_EQ(map_meter_factor(even, 1, 0, 960), std::pair(false, std::uint64_t{960}));
    EXPECT_EQ(map_meter_factor(odd, 1, 0, 960), std::pair(true, std::uint64_t{0}));
    EXPECT_EQ(map_meter_factor(odd, 1, 0, 480).first, false);
    // In the second pass 960 + 361 / 2 is 1140.5, and the half tick goes up.
    EXPECT_EQ(map_meter_factor(even, 2, 1, 361), std::pair(true, std::uint64_t{1141}));
}

TEST(StrokePlanning, BeatOffsetsAreTripletThirdsOrSwungSixteenths) {
    const rhythm::GrooveFeel straight{};
    const rhythm::GrooveFeel swing{rhythm::GrooveKind::Swing, 2.0f};
    // A triplet pulse has three places for four sixteenths, so sixteenth 1 folds onto the pulse
    // start while 2 and 3 take the later thirds. Comparing the expected directly with a number
    // also fails when it holds an error.
    EXPECT_EQ(beat_offset(720, 1, true, straight), 0u);
    EXPECT_EQ(beat_offset(720, 2, true, straight), 240u);
    EXPECT_EQ(beat_offset(720, 3, true, straight), 480u);
    EXPECT_EQ(beat_offset(480, 2, false, straight), 240u);
    // Ratio 2 splits the pulse 2:1, which moves the off-beat from 240 to 480 x 2 / 3 = 320.
    EXPECT_EQ(beat_offset(480, 2, false, swing), 320u);
    const auto bad = beat_offset(480, 2, false, rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 9.0f});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(format_guitar_error(bad.error()), "guitar song: swing ratio must be finite and in 1..=3");
}

// The kind is passed as its raw number: the plain planner refuses 0 as a played control, while 3
// silences its range.
sequencer::PlaybackInstruction comping(std::uint64_t start, std::uint64_t end, std::uint8_t kind) {
    return {start, end, static_cast<sequencer::InstructionKind>(kind), sequencer::PlaybackTarget::Comping};
}

TEST(StrokePlanning, PlayedCompingControlsNeedTheControlledLane) {
    sequencer::Song song = planner_test::chart_song(Chart{});
    song.playback_instructions.push_back(comping(0, 480, 0));
    const auto lists = build_stroke_lists(song, plain_pop());
    ASSERT_FALSE(lists.has_value());
    EXPECT_EQ(format_guitar_error(lists.error()),
              "guitar control: guitar Hold/Shot/SuppressAttacks requires an explicit performed "
              "instruction adapter");
}

TEST(StrokePlanning, EverySpanStartsWithAnAttackUnlessItStartsInsideASilence) {
    sequencer::Song song = planner_test::chart_song(Chart{});
    song.playback_instructions.push_back(comping(1920, 3840, 3));  // the whole second chord
    song.playback_instructions.push_back(comping(3840, 4000, 3));  // the start of the third
    const auto lists = build_stroke_lists(song, plain_pop());
    ASSERT_TRUE(lists.has_value());
    ASSERT_EQ(lists->size(), 4u);
    EXPECT_TRUE((*lists)[1].empty());
    for (std::size_t i : {0u, 2u, 3u}) {
        ASSERT_FALSE((*lists)[i].empty()) << i;
        const StrokeEvent& entry = (*lists)[i].front();
        EXPECT_EQ(entry.accent, 1);
        EXPECT_EQ(entry.anchor, 1);
        EXPECT_EQ(entry.upstroke, 0);
    }
    // The pattern's downbeat at 3840 lies in the silence, which runs to 4000. The next position,
    // 3840 + 360 = 4200, is clear of it, and the entry is still accented and anchored.
    EXPECT_GT((*lists)[2].front().tick, 4000u);
}

TEST(StrokePlanning, TooShortASpanGetsItsAttackInsertedAtItsStart) {
    Chart chart;
    chart.bars = 1;
    chart.chords_per_bar = 16;  // 120-tick chords: no planned stroke leaves room for an attack
    const auto lists = build_stroke_lists(planner_test::chart_song(chart), plain_pop());
    ASSERT_TRUE(lists.has_value());
    // The pattern has strokes in only six of the sixteen chords, yet each chord must end up with
    // exactly one, on its own first tick.
    for (std::size_t i = 0; i < lists->size(); ++i) {
        ASSERT_EQ((*lists)[i].size(), 1u) << i;
        EXPECT_EQ((*lists)[i].front().tick, i * 120);
    }
}

TEST(StrokePlanning, MoreThanFourThousandBarFragmentsAreRefused) {
    Chart chart;
    chart.numerator = 1;
    chart.denominator = 4;
    chart.ticks_per_quarter = 24;
    // One more than max_physical_fragments, as each one-quarter bar is a fragment; 4096 below
    // shows that the limit itself is still accepted.
    chart.bars = 4097;
    const auto fragments = physical_meter_fragments(planner_test::chart_song(chart));
    ASSERT_FALSE(fragments.has_value());
    EXPECT_EQ(format_guitar_error(fragments.error()), "guitar bounded preparation: physical meter fragments");
    chart.bars = 4096;
    EXPECT_TRUE(physical_meter_fragments(planner_test::chart_song(chart)).has_value());
}

TEST(StrokePlanning, ChartPulseSourcesNeedWholeBarsFromADownbeat) {
    Chart chart;
    chart.numerator = 6;
    chart.denominator = 8;
    sequencer::Song song = planner_test::chart_song(chart);
    GuitarSourceRecord source = plain_pop();
    source.chart_pulse = 1;  // triplet: 6/8 as two dotted beats
    const auto lists = build_stroke_lists(song, source);
    ASSERT_TRUE(lists.has_value()) << format_guitar_error(lists.error());
    // This source divides the 720-tick pulse into four even parts, so position 3 falls at 3 x 180
    // = 540, not at 480 as triplet thirds would give.
    EXPECT_EQ(ticks_of(lists->front()), (std::vector<std::uint64_t>{0, 540, 720}));

    // A 6/8 bar lasts 1440 ticks, so the entry at 720 cuts the first one in half. The source stays
    // the same, which leaves the incomplete bar as the cause of the refusal.
    song.meter_map.push_back({{}, 720, 0, 6, 8});  // a new bar starts mid-bar
    const auto partial = build_stroke_lists(song, source);
    ASSERT_FALSE(partial.has_value());
    EXPECT_EQ(format_guitar_error(partial.error()),
              "guitar song: new chart-pulse source planning needs a downbeat start and complete "
              "internal bars; captured partial occurrences must use source composition");
}

TEST(StrokePlanning, EveryValidMeterHasPulsesForTheClosingStroke) {
    // Fill bars of playing mode 0 place a closing stroke from the bar's last pulse; a validated
    // meter always has one, so the invariant cannot fire from a valid song.
    GuitarSetup setup = planner_test::standard_setup(0);
    setup.fill = 1.0f;
    const GuitarSourceRecord source = planner_test::catalog_source(BuiltinStyle::ModernPop, setup);
    for (std::uint8_t numerator = 1; numerator <= 32; ++numerator) {
        for (std::uint8_t denominator : {1, 2, 4, 8, 16, 32}) {
            Chart chart;
            chart.numerator = numerator;
            chart.denominator = denominator;
            // The fill bar is the fourth, so a shorter chart would not reach the closing stroke.
            chart.bars = 4;
            const sequencer::Song song = planner_test::chart_song(chart);
            if (!sequencer::validate_song(song)) continue;
            // Ordinary refusals are returned as values and discarded here; only a throw fails the
            // test. The int conversions make the meter print as numbers instead of characters.
            EXPECT_NO_THROW((void)build_stroke_lists(song, source)) << int{numerator} << "/" << int{denominator};
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
