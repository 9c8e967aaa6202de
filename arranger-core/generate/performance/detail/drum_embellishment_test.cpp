/*
 * Checks which strokes the embellisher appends to a fixed groove and where it declines to add one.
 * A helper runs it on a fresh groove, cuts off the hits that were there before and reduces the
 * rest to start, drum and velocity, while checking the fields that are the same for each added
 * stroke. One test compares these lists with a table of programs, takes and levels; the other
 * calls the embellisher directly on hand-made hits and altered songs. Ticks assume 960 per
 * quarter, so a 4/4 bar has 3840.
 */
#include "arranger-core/generate/performance/detail/drum_embellishment.hpp"

#include <gtest/gtest.h>

#include "test-support/composer/drum_parts.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::bar_4_4;
using K = DrumKind;

// One bar of groove repeated: kick on 1 (100), snare on 2 (90), a hat and a ghost high tom that is
// louder than anything but never the fallback reference.
std::vector<DrumHit> groove(std::uint64_t bars) {
    std::vector<DrumHit> hits;
    for (std::uint64_t bar = 0; bar < bars; ++bar) {
        const std::uint64_t start = bar * bar_4_4;
        hits.push_back(drum_testing::make_hit(start, K::Kick, 100));
        hits.push_back(drum_testing::make_hit(start + 960, K::Snare, 90));
        // Were the ghost counted as the fallback, the low tom case would get 0.62 * 120, about 74,
        // and not 62. It shares tick 3120 with the program 2 pickup but is another drum, so it
        // does not block it.
        hits.push_back(drum_testing::make_hit(start + 2880 + 240, K::HighTom, 120, 0, drum_articulation::ghost));
        hits.push_back(drum_testing::make_hit(start + 480, K::ClosedHiHat, 70));
    }
    return hits;
}

struct Added {
    std::uint64_t start;
    DrumKind kind;
    std::uint8_t velocity;

    bool operator==(const Added&) const = default;
};

// Relies on the embellisher only appending: whatever lies past the old size is new. The level is
// cast straight to the enum, and the cases need 0 to be the sparse level and 2 the full one.
std::vector<Added> added_strokes(std::uint8_t program, std::uint64_t offset, std::uint8_t level,
                                 std::uint64_t bars = 4) {
    const sequencer::Song song = test_songs::make_song(bars);
    GenerationOptions options = test_songs::drum_options(offset);
    options.drum_pattern_level = static_cast<PatternLevel>(level);
    std::vector<DrumHit> hits = groove(bars);
    const std::size_t before = hits.size();
    embellish_drum_part(song, test_songs::engine_for_program(program), options, hits);
    std::vector<Added> added;
    for (std::size_t i = before; i < hits.size(); ++i) {
        const DrumHit& hit = hits[i];
        EXPECT_EQ(hit.fill, 0);
        EXPECT_EQ(hit.accent, 0);
        EXPECT_EQ(hit.articulation, 0);
        EXPECT_EQ(hit.duration, 120u);  // tpq / 8
        EXPECT_EQ(hit.section_id, "s0");
        // The song has one chord per bar, so the bar index of the stroke names its chord.
        EXPECT_EQ(hit.chord_id, test_songs::numbered_id('c', hit.start / bar_4_4));
        added.push_back({hit.start, hit.kind, hit.velocity});
    }
    return added;
}

// The same stroke at `offset` in each of the listed bars.
std::vector<Added> in_bars(std::initializer_list<std::uint64_t> bars, std::uint64_t offset, DrumKind kind,
                           std::uint8_t velocity) {
    std::vector<Added> strokes;
    // For example, bar 2 with offset 1200 gives 2 * 3840 + 1200 = 8880.
    for (const std::uint64_t bar : bars) strokes.push_back({bar * bar_4_4 + offset, kind, velocity});
    return strokes;
}

// The lists are compared in order, so the cases also fix the order of appending: in the country
// case with r = 1, the pair at 1680 and 3600 comes before the pickup at 1200. Offsets are reduced
// modulo 3, so take 5 behaves as r = 2 and take 4 as r = 1.
TEST(EmbellishDrumPart, GatesPlacesAndDrums) {
    // Kick reference 100 -> 62; snare reference 90 -> 56; low tom has no same-kind stroke, so the
    // loudest non-ghost stroke (the kick, 100) -> 62.
    const std::vector<Added> none;
    struct Case {
        const char* name;
        std::uint8_t program;
        std::uint64_t offset;
        std::uint8_t level;
        std::vector<Added> added;
    };
    // clang-format off
    const Case cases[] = {
        {"take offset a multiple of 3: nothing", 1, 3, 1, none},
        {"pattern level 0: nothing", 1, 1, 0, none},
        {"r = 1: kick pickup at 5/4 of a beat", 1, 1, 1, in_bars({0, 1, 2, 3}, 1200, K::Kick, 62)},
        {"r = 2, funk: snare at 13/4", 2, 2, 2, in_bars({0, 1, 2, 3}, 3120, K::Snare, 56)},
        {"r = 2, pop: kick at 11/4", 5, 5, 1, in_bars({0, 1, 2, 3}, 2640, K::Kick, 62)},
        {"r = 2, post-rock: low tom", 6, 2, 1, in_bars({0, 1, 2, 3}, 2640, K::LowTom, 62)},
        {"country at full level, r = 0: the snare pair only", 8, 0, 2,
         {{1680, K::Snare, 56}, {3600, K::Snare, 56}, {5520, K::Snare, 56}, {7440, K::Snare, 56},
          {9360, K::Snare, 56}, {11280, K::Snare, 56}, {13200, K::Snare, 56}, {15120, K::Snare, 56}}},
        {"country at full level, r = 1: pair and pickup", 8, 1, 2,
         {{1680, K::Snare, 56}, {3600, K::Snare, 56}, {1200, K::Snare, 56},
          {5520, K::Snare, 56}, {7440, K::Snare, 56}, {5040, K::Snare, 56},
          {9360, K::Snare, 56}, {11280, K::Snare, 56}, {8880, K::Snare, 56},
          {13200, K::Snare, 56}, {15120, K::Snare, 56}, {12720, K::Snare, 56}}},
        {"country at level 0: nothing", 8, 1, 0, none},
        {"jazz combo, r = 0: nothing", 9, 0, 1, none},
        {"jazz combo at level 0, r = 1: even bars", 9, 1, 0, in_bars({0, 2}, 1200, K::Snare, 56)},
        {"jazz combo at level 0, r = 2: odd bars", 9, 2, 0, in_bars({1, 3}, 2640, K::Snare, 56)},
        {"jazz combo at level 1: every bar", 9, 4, 1, in_bars({0, 1, 2, 3}, 1200, K::Snare, 56)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(added_strokes(c.program, c.offset, c.level), c.added);
    }
}

// Program 1 with offset 1 places a kick at tick 1200 of each bar, and each block below takes away
// one condition for it.
TEST(EmbellishDrumPart, SkipsCrowdedUncoveredAndOverhangingPlaces) {
    const sequencer::Song base = test_songs::make_song(2);
    GenerationOptions options = test_songs::drum_options(1);
    const EngineSettings engine = test_songs::engine_for_program(1);

    // A kick within tpq / 16 (60 ticks) of the pickup blocks it; one 61 ticks away does not.
    std::vector<DrumHit> hits{drum_testing::make_hit(1200 + 60, K::Kick),
                              drum_testing::make_hit(bar_4_4 + 1200 - 61, K::Kick)};
    embellish_drum_part(base, engine, options, hits);
    // Two hits were given, so a third is the one pickup that was let through. The assertion stops
    // the test before the index below could run past the end.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[2].start, bar_4_4 + 1200);

    // No chord in bar 0, and the song ends inside bar 1 before the pickup.
    sequencer::Song gaps = base;
    gaps.chords.erase(gaps.chords.begin());
    // The length of 4840 ticks still rounds up to two bars, so bar 1 is visited, but its pickup at
    // 5040 lies past the end of the song.
    gaps.length_ticks = bar_4_4 + 1000;
    gaps.sections[0].end_tick = gaps.length_ticks;
    hits.clear();
    embellish_drum_part(gaps, engine, options, hits);
    EXPECT_TRUE(hits.empty());

    // The stroke is cut at its chord's end; an empty bar takes velocity 1.
    sequencer::Song short_chord = base;
    // The chord now ends at 1250, which leaves 50 ticks after the pickup at 1200 in place of the
    // usual 120. Bar 1 keeps its full chord, hence two hits.
    short_chord.chords[0].length_ticks = 1250;
    hits.clear();
    embellish_drum_part(short_chord, engine, options, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].duration, 50u);
    EXPECT_EQ(hits[0].velocity, 1);
}

}  // namespace
}  // namespace tarvel::arranger
