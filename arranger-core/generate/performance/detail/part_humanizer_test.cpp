/*
 * Checks how a part's humaniser is built and how far it may move an event. The first tests compare
 * the built humaniser with a direct construction and expect a failure for a rejected scale. The
 * rest use the widest reach on small songs whose chords and sections are edited by hand, so that
 * each anchor rule and each clamp can be seen at work.
 */
#include "arranger-core/generate/performance/detail/part_humanizer.hpp"

#include <gtest/gtest.h>

#include "arranger-core/generate/phrase/song_cover.hpp"
#include "base-core/invariant.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::tpq;

// A humaniser with the widest reach: amount 1, style scale 2 -> up to 24 ticks.
rhythm::Humanizer wide_humanizer(const sequencer::Song& song) {
    EngineSettings engine = test_songs::engine_for_program(0);
    engine.humanizeScale = 2.0f;
    GenerationOptions options = test_songs::drum_options(7);
    options.humanize = 1.0f;
    return part_humanizer(song, engine, humanize_controls(options));
}

TEST(PartHumanizer, SeedAmountAndScale) {
    const sequencer::Song song = test_songs::make_song(1);
    EngineSettings engine = test_songs::engine_for_program(0);
    engine.humanizeScale = 2.0f;
    GenerationOptions options = test_songs::drum_options(7);
    options.humanize = 0.5f;
    const rhythm::Humanizer on = part_humanizer(song, engine, humanize_controls(options));
    EXPECT_EQ(on, *rhythm::new_humanizer(options.base_seed, 0.5f, tpq, 2.0f));
    EXPECT_GT(on.range, 0.0);
    options.humanize_off = 1;
    EXPECT_EQ(part_humanizer(song, engine, humanize_controls(options)).range, 0.0);
}

TEST(PartHumanizer, RejectedControlsAreABrokenInvariant) {
    const sequencer::Song song = test_songs::make_song(1);
    EngineSettings engine = test_songs::engine_for_program(0);
    // This scale makes the humaniser's construction fail, which must surface as an exception and
    // not as an empty result being read.
    engine.humanizeScale = 5.0f;
    EXPECT_THROW((void)part_humanizer(song, engine, humanize_controls(test_songs::drum_options())),
                 base::InvariantFailure);
}

TEST(HumanizeHitStart, AnchoredEventsStayPut) {
    struct Case {
        const char* name;
        std::uint8_t numerator;
        std::uint8_t denominator;
        std::uint64_t tick;
    };
    // At tpq 960 the tick 3 * tpq / 2 is 1440: the fourth eighth of 7/8, and the second dotted
    // quarter of 6/8. Tick 960 in 6/8 misses the meter's beat, so the quarter grid alone holds it.
    const Case cases[] = {
        {"bar start", 4, 4, 0},
        {"quarter beat", 4, 4, 2 * tpq},
        {"eighth beat of 7/8", 7, 8, 3 * tpq / 2},
        {"dotted-quarter beat of 6/8", 6, 8, 3 * tpq / 2},
        {"quarter-grid tick off the 6/8 beat", 6, 8, tpq},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sequencer::Song song = test_songs::make_song(2, {}, c.numerator, c.denominator);
        EXPECT_EQ(humanize_hit_start(song, wide_humanizer(song), c.tick), c.tick);
    }
    // Chord and section starts off the grid, and windows no wider than tpq / 4.
    sequencer::Song song = test_songs::make_song(2);
    // The chord boundary moves from 3840 to 4000, which is 160 ticks past a quarter, so neither
    // beat nor grid can anchor it.
    song.chords[1].start_tick = 4000;
    song.chords[1].length_ticks = 2 * test_songs::bar_4_4 - 4000;
    song.chords[0].length_ticks = 4000;
    // The copy is taken before the first section is shortened, so the second one keeps the
    // original end and spans from 5000 to there.
    song.sections.push_back(song.sections[0]);
    song.sections[0].end_tick = 5000;
    song.sections[1].start_tick = 5000;
    song.sections[1].id = "s1";
    const rhythm::Humanizer humanizer = wide_humanizer(song);
    EXPECT_EQ(humanize_hit_start(song, humanizer, 4000), 4000u);
    EXPECT_EQ(humanize_hit_start(song, humanizer, 5000), 5000u);
    sequencer::Song narrow = test_songs::make_song(1);
    // The window is [100, 340), exactly 240 ticks wide; 150 is off the grid and not a start, so
    // the width alone holds it.
    narrow.chords[0].start_tick = 100;
    narrow.chords[0].length_ticks = tpq / 4;
    EXPECT_EQ(humanize_hit_start(narrow, wide_humanizer(narrow), 150), 150u);
}

TEST(HumanizeHitStart, MovesStayNearAndInsideChordAndSection) {
    sequencer::Song song = test_songs::make_song(4, {2, 2});
    song.chords[1].length_ticks = 1000;  // chord c1 spans [3840, 4840)
    const rhythm::Humanizer humanizer = wide_humanizer(song);
    std::uint64_t moved = 0;
    // A stride of 7 shares no factor with 960, so the samples drift through all positions within a
    // quarter.
    for (std::uint64_t tick = 1; tick < song.length_ticks; tick += 7) {
        const std::uint64_t result = humanize_hit_start(song, humanizer, tick);
        const std::uint64_t distance = result > tick ? result - tick : tick - result;
        EXPECT_LE(distance, 24u) << tick;
        if (result != tick) ++moved;
        // Shortening c1 leaves ticks after 4840 without a chord, where the section is the bound
        // that remains.
        const auto* chord = covering_chord(song, tick);
        if (chord) {
            EXPECT_GE(result, chord->start_tick) << tick;
            EXPECT_LT(result, chord_end(*chord)) << tick;
        }
        const auto* section = covering_section(song, tick);
        EXPECT_GE(result, section->start_tick) << tick;
        EXPECT_LT(result, section->end_tick) << tick;
    }
    // Without this, a humaniser that moved nothing would pass every bound above.
    EXPECT_GT(moved, 100u);
    // Ticks right at a chord's last tick and a section's first off-grid ticks are clamped inside.
    for (const std::uint64_t tick : {4839u, 4838u, 7681u, 7682u}) {
        const std::uint64_t result = humanize_hit_start(song, humanizer, tick);
        // The first two ticks test the chord's upper edge, the others the lower edge of the
        // section starting at 7680, where a shift of -24 from 7681 would otherwise reach 7657.
        if (tick >= 4800 && tick < 4840) {
            EXPECT_LE(result, 4839u);
        } else {
            EXPECT_GE(result, 7680u);
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
