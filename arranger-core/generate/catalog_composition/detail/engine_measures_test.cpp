/*
 * Checks how the engine walk turns a song's sections, bars and chords into phrases, together with
 * the tick, second and level conversions it rests on. Chord grouping is tested on a small layout
 * with its result written out, and then against group_by_scan, a slow and literal form of the same
 * rule, on named and random layouts. song_of_chords builds the songs for that comparison, with
 * numbered symbols that make a misplaced chord visible. The walk tests set sections against meter
 * changes, split bars and overlaps.
 */
#include "arranger-core/generate/catalog_composition/engine_measures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base-core/invariant.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::chord_song;

TEST(SecondsToTicks, RoundsAtTheSongTempoAndStaysInsideTheSong) {
    const auto song = chord_song(7680, {});  // 120 BPM, 960 ticks per quarter: 1920 ticks a second
    struct Case {
        float seconds;
        std::uint64_t expected;
    };
    // At 1920 ticks a second, 100 s would be 192000 ticks and is held at the song's 7680. Infinity
    // gives 0 and not the song's end, because the finite check comes before the clamp.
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
    // 1.25 s is 2.5 ticks, where rounding half to even would give 2. The 1.5 ticks of the line
    // before give 2 under both rules, so this case is the one that tells them apart.
    EXPECT_EQ(seconds_to_ticks(coarse, 1.25f), 3u);
}

TEST(ChordSpanSeconds, GivesTheSymbolAndSpanAtTheSongTempo) {
    const auto song = chord_song(7680, {{"C", 0, 1920}, {"Am7", 1920, 3840}});
    // The last number of a chord is its length, not its end: Am7 runs from tick 1920 to 1920 +
    // 3840 = 5760, which is 3 s.
    EXPECT_EQ(chord_span_seconds(song, 1), (ChordSpanSeconds{"Am7", 1.0f, 3.0f}));
    EXPECT_FLOAT_EQ(ticks_to_seconds(song, 960), 0.5f);
}

TEST(GroupChordsByMeasure, TakesEachChordOnceInTheGivenOrder) {
    const auto song = chord_song(11520, {{"C", 0, 1920}, {"F", 1920, 1920}, {"G", 4000, 3000}});
    // The fourth measure covers the whole song and so holds all three chord starts, yet it gets no
    // group, since an earlier measure in the list takes each chord first.
    const std::vector<MeasureTicks> measures = {{0, 3840}, {3840, 7680}, {7680, 11520}, {0, 11520}};
    // F is listed twice and counts once, at its first place. F and C both start in the first
    // measure and come out in this order, not by start tick.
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

// The grouping rule read literally: every measure in order asks every chord not yet taken.
std::vector<MeasureChords> group_by_scan(const sequencer::Song& song, std::span<const MeasureTicks> measures,
                                         std::span<const std::size_t> chord_indices) {
    // Marked by chord index, so one mark stops both a repeated index and a later measure that also
    // holds the chord. Indices are not range-checked here; callers must pass valid ones.
    std::vector<bool> taken(song.chords.size(), false);
    std::vector<MeasureChords> grouped;
    for (std::size_t m = 0; m < measures.size(); ++m) {
        MeasureChords group{m, {}};
        for (const auto index : chord_indices) {
            if (taken[index]) continue;
            const auto start = song.chords[index].start_tick;
            // The span is half-open: a start equal to the end tick belongs elsewhere. With an end
            // at or before its start, no tick passes both tests, so such a measure stays empty
            // without a special case.
            if (start < measures[m].start_tick || start >= measures[m].end_tick) continue;
            taken[index] = true;
            group.chords.push_back(chord_span_seconds(song, index));
        }
        if (!group.chords.empty()) grouped.push_back(std::move(group));
    }
    return grouped;
}

struct ChordAt {
    std::uint64_t start;
    std::uint64_t length;
};

// Chords named "X0", "X1", ... so that every group shows which chords it holds and in what order.
sequencer::Song song_of_chords(const std::vector<ChordAt>& chords) {
    // The length is arbitrary, as grouping reads only chord starts and the measures. Chords may
    // lie far beyond it, as those near the last tick do.
    auto song = chord_song(1'000'000, {});
    for (std::size_t i = 0; i < chords.size(); ++i) {
        sequencer::ChordEvent chord;
        chord.id = fmt::format("chord-{}", i + 1);
        chord.symbol = fmt::format("X{}", i);
        chord.start_tick = chords[i].start;
        chord.length_ticks = chords[i].length;
        song.chords.push_back(chord);
    }
    return song;
}

TEST(GroupChordsByMeasure, GroupsAsTheMeasureByChordScan) {
    constexpr std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::vector<ChordAt> chords;
        std::vector<MeasureTicks> measures;
        std::vector<std::size_t> indices;
    };
    // In the walk layout the starts fall back from 11520 to 0, which opens a second run in
    // MeasureRuns. The chord at 7680 is held by measures 2 and 7 and must go to 2; the one at
    // 15360 is past the section bars and goes to 9. In the overlapping layout each measure opens
    // its own run: chords 1 and 2 go to measure 0, chords 0 and 3 to measure 1, and the last two
    // measures get none.
    const Case cases[] = {
        {"a chart: bars and chords in order",
         {{0, 1920}, {1920, 1920}, {3840, 3840}, {7680, 960}, {8640, 2880}},
         {{0, 3840}, {3840, 7680}, {7680, 11520}},
         {0, 1, 2, 3, 4}},
        {"the walk: section bars, then the song's bars again from the start",
         {{0, 3840}, {3840, 3840}, {7680, 3840}, {11520, 3840}, {15360, 3840}},
         {{0, 3840},
          {3840, 7680},
          {7680, 9600},
          {9600, 11520},
          {11520, 15360},
          {0, 3840},
          {3840, 7680},
          {7680, 11520},
          {11520, 15360},
          {15360, 19200}},
         {0, 1, 2, 3, 4}},
        {"a chord starting on a bar end belongs to the next bar",
         {{3840, 10}, {3839, 1}, {0, 5}},
         {{0, 3840}, {3840, 7680}},
         {0, 1, 2}},
        {"chords out of order and overlapping keep the given order inside a bar",
         {{3000, 5000}, {100, 9000}, {100, 50}, {4000, 1}, {0, 20000}},
         {{0, 3840}, {3840, 7680}},
         {0, 1, 2, 3, 4}},
        {"indices repeated, reversed and partial",
         {{0, 100}, {100, 100}, {200, 100}, {300, 100}},
         {{0, 150}, {150, 400}},
         {3, 1, 3, 0, 1, 0}},
        {"measures out of order",
         {{0, 10}, {50, 10}, {120, 10}, {200, 10}},
         {{100, 150}, {0, 40}, {150, 300}, {40, 100}},
         {0, 1, 2, 3}},
        {"overlapping measures: the first in list order takes the chord",
         {{0, 10}, {30, 10}, {60, 10}, {90, 10}},
         {{20, 80}, {0, 100}, {50, 70}, {0, 40}},
         {0, 1, 2, 3}},
        {"empty and inverted measures hold nothing",
         {{0, 10}, {10, 10}, {20, 10}},
         {{10, 10}, {20, 5}, {0, 30}, {10, 20}},
         {0, 1, 2}},
        {"chords outside every measure are left out", {{5, 1}, {500, 1}, {50, 1}}, {{0, 10}, {40, 60}}, {0, 1, 2}},
        {"measures reaching the last tick",
         {{last - 1, 1}, {last - 3, 1}, {0, 1}},
         {{0, last - 2}, {last - 2, last}},
         {0, 1, 2}},
        {"no measures", {{0, 10}}, {}, {0}},
        {"no chords", {}, {{0, 10}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = song_of_chords(c.chords);
        EXPECT_EQ(group_chords_by_measure(song, c.measures, c.indices), group_by_scan(song, c.measures, c.indices));
    }
}

TEST(GroupChordsByMeasure, GroupsAsTheMeasureByChordScanOnRandomLayouts) {
    // Half the rounds lay measures out like the engine walk (runs of touching or gapped bars); the
    // others draw them anywhere, so overlaps, disorder and empty measures all occur. Chords are drawn
    // anywhere, and the indices repeat and skip some; every third round crowds dozens of chords into
    // the measures, more than a sort keeps in order by chance.
    std::mt19937_64 draw(20261218);
    // The remainders by 3 and by 2 are independent, so crowded rounds meet both kinds of layout:
    // round 0 is crowded and walk-like, round 3 crowded and drawn anywhere.
    for (int round = 0; round < 3000; ++round) {
        const bool crowded = round % 3 == 0;
        std::vector<ChordAt> chords(draw() % (crowded ? 60 : 12));
        for (ChordAt& chord : chords) chord = {draw() % 80, draw() % 20};
        std::vector<MeasureTicks> measures;
        const bool walk_like = round % 2 == 0;
        const std::uint64_t runs = walk_like ? 1 + draw() % 3 : 1;
        for (std::uint64_t run = 0; run < runs; ++run) {
            // Each run restarts near tick 0, so a second run usually overlaps the first, as the
            // whole song's bars overlap the section bars in the walk.
            std::uint64_t next = draw() % 5;
            const std::uint64_t count = draw() % 8;
            for (std::uint64_t m = 0; m < count; ++m) {
                const std::uint64_t start = walk_like ? next : draw() % 80;
                // Walk-like bars last 1 to 16 ticks. Otherwise the end is drawn without regard to
                // the start, which yields empty and inverted measures too.
                const std::uint64_t end = walk_like ? start + 1 + draw() % 16 : draw() % 90;
                measures.push_back({start, end});
                next = end + draw() % 3;
            }
        }
        std::vector<std::size_t> indices;
        // With no chords, the remainder below would divide by zero.
        if (!chords.empty()) {
            for (std::uint64_t i = draw() % (crowded ? 80 : 16); i > 0; --i) {
                indices.push_back(draw() % chords.size());
            }
        }
        const auto song = song_of_chords(chords);
        EXPECT_EQ(group_chords_by_measure(song, measures, indices), group_by_scan(song, measures, indices))
            << "round " << round;
        // Stops at the first failing round, so one broken rule does not print thousands of
        // mismatches.
        if (testing::Test::HasFailure()) return;
    }
}

TEST(GroupChordsByMeasure, AnIndexOutsideTheSongIsABrokenInvariant) {
    const auto song = song_of_chords({{0, 10}, {10, 10}});
    const std::vector<MeasureTicks> measures = {{0, 20}};
    // Index 2 is one past the last chord. The indices are checked before any chord is placed, so
    // the two valid ones do not lead to a partial result.
    const std::vector<std::size_t> indices = {0, 1, 2};
    EXPECT_THROW((void)group_chords_by_measure(song, measures, indices), base::InvariantFailure);
    // With no measures nothing is looked up.
    EXPECT_TRUE(group_chords_by_measure(song, {}, indices).empty());
}

TEST(SectionLevelClass, FollowsTheLevelTable) {
    // Levels 2 and 3 share class 2, so from level 3 on the class is one below the level. The table
    // ends at level 10, and 200 is held to that entry.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {9, 8}, {10, 9}, {200, 9},
    };
    for (const auto& [level, expected] : cases) {
        // Widened to int because a std::uint8_t would print as a character.
        EXPECT_EQ(section_level_class(level), expected) << int{level};
    }
}

// 4/4 for one bar, 3/4 for one bar, then 6/8: bars start at 0, 3840, 6720, 9600, 12480, ...
sequencer::Song meter_change_song() {
    auto song = chord_song(
        15360, {{"C", 0, 3840}, {"G", 3840, 2880}, {"Am", 6720, 2880}, {"F", 9600, 2880}, {"E7", 12480, 2880}});
    song.schema = 3;
    song.meter_map = {{{}, 3840, 0, 3, 4}, {{}, 6720, 0, 6, 8}};
    // B ends at 12480, exactly where the last bar and E7 begin, which leaves that chord outside
    // both sections.
    song.sections = {{"section-a", "A", 0, 6720, 1.0f, 10}, {"section-b", "B", 6720, 12480, 1.0f, 3}};
    return song;
}

TEST(EngineMeasureWalk, FollowsTheBarsThroughMeterChanges) {
    const auto song = meter_change_song();
    const std::vector<std::size_t> indices = {0, 1, 2, 3, 4};
    // Section bars take measures 0 to 3 and the whole song's five bars 4 to 8. E7 is first held by
    // measure 8, past the section bars, and so becomes a free span.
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
    // Counted across the bars of all sections, not from the start of B.
    EXPECT_EQ(b.first_measure, 2u);
    EXPECT_EQ(b.measure_count, 2u);  // two 6/8 bars of 2880 ticks
    EXPECT_EQ(b.level_class, 2);
    EXPECT_EQ(b.spans, (std::vector<ChordSpanSeconds>{{"Am", 3.5f, 5.0f}, {"F", 5.0f, 6.5f}}));

    // The last chord lies after every section.
    EXPECT_EQ(walk.free_spans, (std::vector<ChordSpanSeconds>{{"E7", 6.5f, 8.0f}}));
}

TEST(EngineMeasureWalk, CutsBarsAtSectionsAndSkipsUnlistedChords) {
    auto song = chord_song(7680, {{"C", 0, 1920}, {"F", 1920, 1920}, {"G", 3840, 3840}});
    // B begins in the middle of the first bar, so that bar is split between A and B.
    song.sections = {{"section-a", "A", 0, 1920, 1.0f, 10}, {"section-b", "B", 1920, 7680, 1.0f, 10}};
    // G starts inside B's second bar, so only its absence from this list keeps it out of B's
    // spans.
    const std::vector<std::size_t> indices = {0, 1};  // G is not supported
    const auto walk = walk_engine_measures(song, indices);
    ASSERT_EQ(walk.phrases.size(), 2u);
    EXPECT_EQ(walk.phrases[0].measure_count, 1u);
    EXPECT_EQ(walk.phrases[0].spans, (std::vector<ChordSpanSeconds>{{"C", 0.0f, 1.0f}}));
    EXPECT_EQ(walk.phrases[1].first_measure, 1u);
    EXPECT_EQ(walk.phrases[1].measure_count, 2u);  // the rest of bar 1, then bar 2
    // F starts on tick 1920, where A ends and B begins; the half-open bars give it to B.
    EXPECT_EQ(walk.phrases[1].spans, (std::vector<ChordSpanSeconds>{{"F", 1.0f, 2.0f}}));
    EXPECT_TRUE(walk.free_spans.empty());
}

TEST(EngineMeasureWalk, GivesOverlappedChordsToTheEarlierSection) {
    auto song = chord_song(7680, {{"C", 0, 3840}, {"G", 3840, 3840}});
    // Tick 3840 lies in A's second bar (measure 1) and in B's single bar (measure 2), so G goes to
    // A.
    song.sections = {{"section-a", "A", 0, 7680, 1.0f, 10}, {"section-b", "B", 3840, 7680, 1.0f, 10}};
    song.sections[1].velocity_level = 0;
    const std::vector<std::size_t> indices = {0, 1};
    const auto walk = walk_engine_measures(song, indices);
    ASSERT_EQ(walk.phrases.size(), 2u);
    EXPECT_EQ(walk.phrases[0].spans.size(), 2u);
    // A section left without chords still keeps its phrase, with its label, bars and level class.
    EXPECT_TRUE(walk.phrases[1].spans.empty());
    EXPECT_EQ(walk.phrases[1].level_class, 0);
}

}  // namespace
}  // namespace tarvel::arranger
