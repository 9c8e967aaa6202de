/*
 * Checks the calculations behind the indicator window without painting anything: step levels,
 * colours, damper state and grip diagrams. Scores for the ring go through `bar_score`, which fixes
 * the role and the loop length, while the damper and grip tests fill the structures directly.
 * Their timeline entries are listed in tick order, as the binary search in `damper_down` requires.
 */
#include <gtest/gtest.h>

#include "olvan-kit/theme/colors.hpp"
#include "player-kit/panel/indicators/indicators.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player_kit {
namespace {

using test_support::note_event;

// The default length of 3840 is two bars of 1920 ticks, so a position can fall in a later bar and
// in a later loop.
player::PreparedScore bar_score(std::vector<player::NoteEvent> events, std::uint64_t length = 3840) {
    return test_support::finalized_score(player::PartRole::Drums, std::move(events), {.length_ticks = length});
}

TEST(Indicators, StepLevelsOfTheBarBeingPlayed) {
    player::NoteEvent soft = note_event(1920 + 480, 1920 + 500, 38);
    soft.velocity = 50;
    player::NoteEvent loud = note_event(1920 + 490, 1920 + 520, 42);
    loud.velocity = 120;
    player::PreparedScore score = bar_score({note_event(1920 - 40, 1920, 36), soft, loud, note_event(100, 140, 49)});
    // 13.3 beats fold to 5.3 in the 8-beat loop, which is 1.3 beats into the second bar: step 5,
    // as 1.3 x 4 = 5.2.
    RingBar bar = ring_bar(score, 4.0 + 1.3 + 8.0);  // the second bar, in the third loop
    EXPECT_EQ(bar.step, 5);
    EXPECT_EQ(bar.levels[0], 100) << "a hit just before the bar line is step 0 of the new bar";
    EXPECT_EQ(bar.levels[4], 120) << "the louder of two hits on one step";
    EXPECT_EQ(bar.levels[1], 0) << "the bar before is not shown";
    int lit = 0;
    for (std::uint8_t level : bar.levels) lit += level > 0;
    // Steps 0 and 4 only. The hits 480 and 490 ticks into the bar both round to step 4, and the
    // one at tick 100 belongs to the first bar.
    EXPECT_EQ(lit, 2);
}

TEST(Indicators, StepStaysOnTheRingForAnyPosition) {
    player::PreparedScore empty = bar_score({}, 0);
    for (double position : {0.0, -5.0, 1e12, std::nan("")}) {
        // With a length of 0 the position is not used at all, so even NaN gives tick 0.
        RingBar bar = ring_bar(empty, position);
        EXPECT_GE(bar.step, 0);
        EXPECT_LE(bar.step, 15);
        EXPECT_EQ(bar.tick, 0u);
    }
    // 1e9 is a multiple of the 8-beat loop, leaving 3.9 beats: 3.9 x 4 = 15.6, the last step of
    // the bar.
    RingBar far = ring_bar(bar_score({note_event(0, 10, 36)}), 1e9 + 3.9);
    EXPECT_LE(far.step, 15);
}

TEST(Indicators, RingColoursAndLadders) {
    const ui::Color32 accent = ui::rgb(0xFF7767), amber = ui::rgb(0xFFB44B), dark = ui::rgb(0x6A5451);
    RingBar bar;
    // Step 5 keeps level 0, so its cases show that the current step is coloured even without a
    // hit; step 2 is equally empty but not current, and stays dark.
    bar.step = 5;
    bar.levels[8] = 90;
    bar.levels[3] = 40;
    struct Case {
        int j;
        bool playing;
        ui::Color32 colour;
    };
    const Case cases[] = {{5, true, ui::rgb(0xFFFFFF)},
                          {5, false, accent} /* stopped: never white */,
                          {8, true, amber},
                          {3, true, accent},
                          {2, true, dark}};
    for (const Case& c : cases) EXPECT_EQ(ring_step_colour(c.j, bar, c.playing, accent), c.colour) << c.j;
    for (int j = 0; j < 9; ++j) {
        ui::Color32 base = j < 6 ? amber : accent;
        EXPECT_EQ(ladder_segment_colour(j, 0.0f, accent), olvan::scale_color(base, 0.19f)) << "level 0: all at 19 %";
    }
    EXPECT_EQ(ladder_segment_colour(8, 1.0f, accent), accent);
    EXPECT_EQ(ladder_segment_colour(4, 0.25f, accent), amber);  // 9 × 0.5 = 4.5 > 4
    // The same level reaches only 4.5, short of 5, so this segment is the first dimmed one.
    EXPECT_NE(ladder_segment_colour(5, 0.25f, accent), amber);
}

TEST(Indicators, DamperFollowsThePedalRecords) {
    player::PreparedScore score;
    score.timeline = {{player::TimelineKind::pedal_down, 0, 0},
                      {player::TimelineKind::note_start, 0, 10},
                      {player::TimelineKind::all_sound_off, 0, 500},
                      {player::TimelineKind::pedal_down, 0, 900}};
    EXPECT_TRUE(damper_down(score, 0));
    // Walking back from 499 passes over the note start at 10 and finds the pedal pressed at 0.
    EXPECT_TRUE(damper_down(score, 499));
    EXPECT_FALSE(damper_down(score, 500)) << "all notes off lifts the damper";
    EXPECT_TRUE(damper_down(score, 1000));
    EXPECT_FALSE(damper_down(player::PreparedScore{}, 10));
}

TEST(Indicators, GripWindows) {
    auto grip = [](std::array<std::optional<std::uint8_t>, 6> frets) {
        player::GripEntry g;
        g.frets = frets;
        return g;
    };
    struct Case {
        const char* name;
        player::GripEntry grip;
        int base, spaces;
    };
    // The first case needs only 5 - 3 + 1 = 3 spaces and gets the minimum of 4; the second stays
    // at base 1 because its highest fret is below 5; the third needs 12 - 7 + 1 = 6. The last has
    // six unplayed strings and falls back to the first four frets.
    const Case cases[] = {
        {"3 5 5 4 3 3", grip({3, 5, 5, 4, 3, 3}), 3, 4},
        {"open strings, frets up to 4", grip({0, 2, 2, 1, 4, 0}), 1, 4},
        {"from fret 7 to 12", grip({7, 9, 12, 9, std::nullopt, 7}), 7, 6},
        {"nothing played", grip({}), 1, 4},
    };
    for (const Case& c : cases) {
        GripWindow w = grip_window(c.grip);
        EXPECT_EQ(w.base, c.base) << c.name;
        EXPECT_EQ(w.spaces, c.spaces) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::player_kit
