/*
 * Checks the pulse screens from layout to audition: where they fit beside the kit, which hit each
 * step keeps, which step is current, and what a pointed step asks to sound. The first three tests
 * call the helper functions directly with plain values. The last runs the whole drawing with a
 * painter that has no target and reads only the input record it fills.
 */
#include <gtest/gtest.h>

#include "player-kit/stage/pulse/pulse_screens.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player_kit {
namespace {

using test_support::note_event;

TEST(PulseScreens, ScreensOnlyWhereTheMarginAllows) {
    // The margin is (1000 - 646) / 2 = 177, and the width 177 - 26 = 151 stays under the cap of
    // 220.
    std::optional<PulseLayout> wide = pulse_layout({{0, 0}, {1000, 200}}, 3.23f * 200);
    ASSERT_TRUE(wide);
    EXPECT_FLOAT_EQ(wide->margin, 177.0f);
    EXPECT_FLOAT_EQ(wide->width, 151.0f);
    EXPECT_FLOAT_EQ(wide->height, 0.382f * 200);
    ui::Rect snare = wide->screens[0], cymbals = wide->screens[3];
    EXPECT_FLOAT_EQ(snare.center().x, 0.51f * 177);
    EXPECT_FLOAT_EQ(snare.center().y, 100.0f - 0.56f * 76.4f);
    EXPECT_FLOAT_EQ(cymbals.center().x, 1000.0f - 0.51f * 177);
    EXPECT_FLOAT_EQ(cymbals.center().y, 100.0f + 0.56f * 76.4f);
    EXPECT_FALSE(pulse_layout({{0, 0}, {800, 240}}, 775.2f));  // margin 12.4
}

TEST(PulseScreens, StepsOfTheBarWithTheLoudestHit) {
    // 1440 ticks into the bar is beat 3, so these snare hits all fall on step 12.
    player::NoteEvent soft = note_event(1920 + 1440, 1920 + 1500, 38);
    soft.velocity = 60;
    player::NoteEvent loud = soft;
    loud.velocity = 90;
    player::NoteEvent tied = loud;
    tied.note = 40;
    std::vector<player::NoteEvent> events{
        note_event(1920 + 432, 1920 + 480, 36),  // 0.9 beat into the second bar: step 4
        soft,
        loud,
        tied,                             // one step: the loudest, the earlier of equals
        note_event(3840 - 50, 3840, 42),  // within the last ninth before the next bar: left out
        note_event(1920, 1940, 45),       // a tom: not on the screens
        note_event(100, 140, 42),         // the bar before
    };
    player::PreparedScore score =
        test_support::finalized_score(player::PartRole::Drums, events, {.length_ticks = 7680});
    // Beat 5.3 lies in the second bar, ticks 1920 to 3840. The hit at 3790 is dropped because 3790
    // + 480 / 9 gives 3843, past the bar's end.
    PulseBar bar = pulse_bar(score, 5.3);
    auto kick = static_cast<std::size_t>(StageGroup::kick), snare = static_cast<std::size_t>(StageGroup::snare);
    ASSERT_NE(bar[kick][4], nullptr);
    EXPECT_EQ(bar[kick][4]->note, 36);
    ASSERT_NE(bar[snare][12], nullptr);
    EXPECT_EQ(bar[snare][12]->velocity, 90);
    EXPECT_EQ(bar[snare][12]->note, 38);
    int shown = 0;
    for (const auto& group : bar) {
        for (const player::NoteEvent* e : group) shown += e != nullptr;
    }
    // Only the kick and the snare slot may be filled, which proves that the late hat, the tom and
    // the hat of the first bar were all left out.
    EXPECT_EQ(shown, 2);
}

TEST(PulseScreens, CurrentStepAndGroups) {
    // 5.3 is 1.3 beats into its bar, and 1.3 × 4 = 5.2 rounds down to 5.
    EXPECT_EQ(pulse_current_step(5.3), 5);
    EXPECT_EQ(pulse_current_step(-0.1), 15);
    EXPECT_EQ(pulse_current_step(3.99), 15);
    EXPECT_EQ(pulse_group(53), StageGroup::cymbals);
    EXPECT_EQ(pulse_group(46), StageGroup::hats);
    EXPECT_EQ(pulse_group(45), std::nullopt);
}

TEST(PulseScreens, AStepUnderThePointerAuditionsItsHit) {
    StageRecord record;
    record.score = test_support::drum_groove();  // hats every eighth, a kick on each half note
    record.position = 0.0;
    ui::Rect stage{{0, 0}, {1000, 200}};
    PulseLayout layout = *pulse_layout(stage, 646.0f);
    struct Case {
        StageGroup group;
        int step;
        bool hit;
        std::uint16_t ms;
        std::uint8_t key;
    };
    // An eighth spans two steps, so hats fall on even steps and step 1 is empty: pointing at it
    // must request nothing.
    for (Case c : {Case{StageGroup::kick, 0, true, 320, 36},
                   {StageGroup::hats, 2, true, 910, 42},
                   {StageGroup::hats, 1, false, 0, 0},
                   {StageGroup::snare, 0, false, 0, 0}}) {
        ui::Rect screen = layout.screens[static_cast<std::size_t>(c.group)];
        float step = (screen.width() - 14) / 16;
        // A fresh input for each case, since the drawing sets hit but does not clear it.
        StageInput input;
        input.inside = true;
        // Repeats the drawing's own insets of 7 and 14 to reach the middle of a column; 10 above
        // the screen's bottom is inside the band, which ends 6 above it.
        input.pointer = {screen.min.x + 7 + (c.step + 0.5f) * step, screen.max.y - 10};
        ui::Painter painter(nullptr, stage, 1.0f, nullptr, nullptr);
        draw_pulse_stage(painter, stage, record, input, 646.0f);
        EXPECT_EQ(input.hit, c.hit) << c.step;
        if (c.hit) {
            EXPECT_EQ(input.request.duration_ms, c.ms);
            EXPECT_EQ(input.request.key, c.key);
            EXPECT_EQ(input.request.velocity, 100);
        }
    }
}

}  // namespace
}  // namespace tarvel::player_kit
