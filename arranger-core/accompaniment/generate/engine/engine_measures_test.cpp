/*
 * Checks the measuring helpers that turn a song's ticks into seconds, measures and section
 * phrases. Expected values follow from the tempo: at 120 BPM and 960 ticks per quarter a second is
 * 1920 ticks. The walk tests then combine these conversions with meter changes, section cuts and
 * overlapping sections, comparing the spans each phrase receives and those left free.
 */
#include "arranger-core/accompaniment/generate/engine/engine_measures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "arranger-core/accompaniment/generate/engine/engine_test_songs.hpp"

namespace tarvel::arranger {
namespace {

using engine_testing::chord_song;

// Negative, NaN and infinite times all give 0, while a finite time past the end gives the song's
// length of 7680.
TEST(SecondsToTicks, RoundsAtTheSongTempoAndStaysInsideTheSong) {
    const auto song = chord_song(7680, {});  // 120 BPM, 960 ticks per quarter: 1920 ticks a second
    struct Case {
        float seconds;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {0.5f, 960},
        {1.0f, 1920},
        {0.0f, 0},
        {-1.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {100.0f, 7680},
    };
    for (const auto& c : cases) EXPECT_EQ(seconds_to_ticks(song, c.seconds), c.expected) << c.seconds;

    auto coarse = chord_song(100, {}, 60.0f, 2);  // two ticks a second: halves round away from zero
    EXPECT_EQ(seconds_to_ticks(coarse, 0.75f), 2u);
    // 1.25 seconds is 2.5 ticks; rounding halves to even would give 2 here.
    EXPECT_EQ(seconds_to_ticks(coarse, 1.25f), 3u);
}

TEST(ChordSpanSeconds, GivesTheSymbolAndSpanAtTheSongTempo) {
    const auto song = chord_song(7680, {{"C", 0, 1920}, {"Am7", 1920, 3840}});
    EXPECT_EQ(chord_span_seconds(song, 1), (ChordSpanSeconds{"Am7", 1.0f, 3.0f}));
    EXPECT_FLOAT_EQ(ticks_to_seconds(song, 960), 0.5f);
}

// The second mention of chord 1 adds nothing, and the last measure spans the whole song but stays
// empty because earlier measures have already taken each chord. F comes before C because the index
// list names it first.
TEST(GroupChordsByMeasure, TakesEachChordOnceInTheGivenOrder) {
    const auto song = chord_song(11520, {{"C", 0, 1920}, {"F", 1920, 1920}, {"G", 4000, 3000}});
    const std::vector<MeasureTicks> measures = {{0, 3840}, {3840, 7680}, {7680, 11520}, {0, 11520}};
    const std::vector<std::size_t> indices = {2, 1, 0, 1};
    const auto grouped = group_chords_by_measure(song, measures, indices);
    ASSERT_EQ(grouped.size(), 2u);  // measures without chords are left out
    EXPECT_EQ(grouped[0].measure_index, 0u);
    ASSERT_EQ(grouped[0].chords.size(), 2u);
    EXPECT_EQ(grouped[0].chords[0].symbol, "F");
    EXPECT_EQ(grouped[0].chords[1].symbol, "C");
    EXPECT_EQ(grouped[1].measure_index, 1u);
    ASSERT_EQ(grouped[1].chords.size(), 1u);
    EXPECT_EQ(grouped[1].chords[0].symbol, "G");
}

// Levels 2 and 3 share class 2, so from level 3 to 10 the class is one below the level; 200 stays
// at the top class, 9.
TEST(SectionLevelClass, FollowsTheLevelTable) {
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {9, 8}, {10, 9}, {200, 9},
    };
    for (const auto& [level, expected] : cases) {
        EXPECT_EQ(section_level_class(level), expected) << int{level};
    }
}

// 4/4 for one bar, 3/4 for one bar, then 6/8: bars start at 0, 3840, 6720, 9600, 12480, ...
sequencer::Song meter_change_song() {
    auto song = chord_song(15360, {{"C", 0, 3840},
                                   {"G", 3840, 2880},
                                   {"Am", 6720, 2880},
                                   {"F", 9600, 2880},
                                   {"E7", 12480, 2880}});
    song.schema = 3;
    song.meter_map = {{{}, 3840, 0, 3, 4}, {{}, 6720, 0, 6, 8}};
    // The sections stop at 12480, which leaves the last chord outside both. Levels 10 and 3 give
    // the classes 9 and 2 expected below.
    song.sections = {{"section-a", "A", 0, 6720, 1.0f, 10}, {"section-b", "B", 6720, 12480, 1.0f, 3}};
    return song;
}

// The tempo is constant, so seconds stay ticks / 1920 across the meter changes; A ends at 6720,
// which is 3.5 seconds.
TEST(EngineMeasureWalk, FollowsTheBarsThroughMeterChanges) {
    const auto song = meter_change_song();
    const std::vector<std::size_t> indices = {0, 1, 2, 3, 4};
    const auto walk = walk_engine_measures(song, indices);

    ASSERT_EQ(walk.phrases.size(), 2u);
    const auto& a = walk.phrases[0];
    EXPECT_EQ(a.label, "A");
    EXPECT_EQ(a.first_measure, 0u);
    EXPECT_EQ(a.measure_count, 2u);  // one 4/4 bar and one 3/4 bar
    EXPECT_FLOAT_EQ(a.start_seconds, 0.0f);
    EXPECT_FLOAT_EQ(a.end_seconds, 3.5f);
    EXPECT_EQ(a.level_class, 9);
    EXPECT_EQ(a.spans, (std::vector<ChordSpanSeconds>{{"C", 0.0f, 2.0f}, {"G", 2.0f, 3.5f}}));

    const auto& b = walk.phrases[1];
    EXPECT_EQ(b.label, "B");
    EXPECT_EQ(b.first_measure, 2u);
    EXPECT_EQ(b.measure_count, 2u);  // two 6/8 bars of 2880 ticks
    EXPECT_EQ(b.level_class, 2);
    EXPECT_EQ(b.spans, (std::vector<ChordSpanSeconds>{{"Am", 3.5f, 5.0f}, {"F", 5.0f, 6.5f}}));

    // The last chord lies after every section.
    EXPECT_EQ(walk.free_spans, (std::vector<ChordSpanSeconds>{{"E7", 6.5f, 8.0f}}));
}

// Each part of the split bar counts as a measure of its own, so A holds measure 0 and B starts at
// measure 1.
TEST(EngineMeasureWalk, CutsBarsAtSectionsAndSkipsUnlistedChords) {
    auto song = chord_song(7680, {{"C", 0, 1920}, {"F", 1920, 1920}, {"G", 3840, 3840}});
    // B begins in the middle of the first bar, so that bar is split between A and B.
    song.sections = {{"section-a", "A", 0, 1920, 1.0f, 10}, {"section-b", "B", 1920, 7680, 1.0f, 10}};
    const std::vector<std::size_t> indices = {0, 1};  // G is not supported
    const auto walk = walk_engine_measures(song, indices);
    ASSERT_EQ(walk.phrases.size(), 2u);
    EXPECT_EQ(walk.phrases[0].measure_count, 1u);
    EXPECT_EQ(walk.phrases[0].spans, (std::vector<ChordSpanSeconds>{{"C", 0.0f, 1.0f}}));
    EXPECT_EQ(walk.phrases[1].first_measure, 1u);
    EXPECT_EQ(walk.phrases[1].measure_count, 2u);  // the rest of bar 1, then bar 2
    EXPECT_EQ(walk.phrases[1].spans, (std::vector<ChordSpanSeconds>{{"F", 1.0f, 2.0f}}));
    // G is missing from the index list, so it does not turn up as a free span either.
    EXPECT_TRUE(walk.free_spans.empty());
}

// G starts at 3840, inside both sections, and goes to A alone. B is still reported as a phrase,
// without spans, and its level 0 gives class 0.
TEST(EngineMeasureWalk, GivesOverlappedChordsToTheEarlierSection) {
    auto song = chord_song(7680, {{"C", 0, 3840}, {"G", 3840, 3840}});
    song.sections = {{"section-a", "A", 0, 7680, 1.0f, 10}, {"section-b", "B", 3840, 7680, 1.0f, 10}};
    song.sections[1].velocity_level = 0;
    const std::vector<std::size_t> indices = {0, 1};
    const auto walk = walk_engine_measures(song, indices);
    ASSERT_EQ(walk.phrases.size(), 2u);
    EXPECT_EQ(walk.phrases[0].spans.size(), 2u);
    EXPECT_TRUE(walk.phrases[1].spans.empty());
    EXPECT_EQ(walk.phrases[1].level_class, 0);
}

}  // namespace
}  // namespace tarvel::arranger
