/*
 * Plays clicks, drags and keys at the mood dial in a fixed column and checks the scene, the preset
 * values copied with it and the number of edits published. Pointer positions are recomputed from
 * the column with the dial's own layout constants, so they must change together with the panel.
 * Counting actions matters as much as the final scene, because choosing the current scene has to
 * stay silent.
 */
#include <gtest/gtest.h>

#include "player-kit/panel/mood/mood_dial.hpp"
#include "test-support/panel_script/panel_harness.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Rect column{{14, 329.494f}, {250.7f, 532.78f}};

struct Mood : testing::PanelHarness {
    Mood()
        : PanelHarness([](ui::Region& root, const PlayerView& view, WorkingSettings& working, ActionSlot& slot) {
              show_mood_dial(root, column, view, working, slot);
          }) {}
};

ui::Vec2 dial_centre() {
    // The bottom inset of 34 is the panel's 5 + 29.
    float yt = column.min.y + 5, yb = column.max.y - 34;
    return {column.center().x, (yt + yb) / 2 + 0.13f * (yb - yt)};
}

TEST(MoodDial, ThreeClicksGoRoundWithThreeEdits) {
    Mood m;
    std::vector<std::uint8_t> scenes;
    for (int i = 0; i < 3; ++i) {
        m.script.click(dial_centre());
        m.script.wait(0.5);
        scenes.push_back(m.working.settings.scene);
    }
    // Begins at scene 0, so the third click brings the dial back there.
    EXPECT_EQ(scenes, (std::vector<std::uint8_t>{1, 2, 0}));
    EXPECT_EQ(m.actions.size(), 3u);
    for (const PlayerAction& a : m.actions) EXPECT_EQ(a, PlayerAction{action::LiveEdit{}});
    // Density and effort are those of scene 0's preset, copied again on the return.
    EXPECT_FLOAT_EQ(m.working.settings.density, 0.44f);
    EXPECT_FLOAT_EQ(m.working.settings.effort, 0.70f);
}

TEST(MoodDial, DragsByDetents) {
    struct Case {
        const char* name;
        float dx;
        std::uint8_t scene;
        std::size_t actions;
    };
    // Twenty points make one detent. The long drag moves 37.5 points in its first step, 1.875
    // detents, which rounds straight to 2, so scene 1 is skipped and one edit is published.
    const Case cases[] = {
        {"20 points right: one detent", 20.0f, 1, 1},
        {"8 points (0.4 of a detent) springs back", 8.0f, 0, 0},
        {"far past the end stays at 2", 300.0f, 2, 1},
    };
    for (const Case& c : cases) {
        Mood m;
        ui::Vec2 at = dial_centre();
        m.script.drag(at, {at.x + c.dx, at.y}, 8);
        EXPECT_EQ(m.working.settings.scene, c.scene) << c.name;
        EXPECT_EQ(m.actions.size(), c.actions) << c.name;
    }
    Mood reversed;
    ui::Vec2 at = dial_centre();
    reversed.script.press(at);
    // Asks for 10 detents and is held at 2. Without the clamp the way back would end at 8.5 and
    // the scene would stay at 2.
    reversed.script.move({at.x + 200, at.y});
    reversed.script.move({at.x + 170, at.y});  // back 30 from the clamped end: 2 − 1.5
    EXPECT_EQ(reversed.working.settings.scene, 1) << "the stored position is clamped";
}

TEST(MoodDial, LabelsSelectTheirSceneAndTheCurrentOneNothing) {
    float yt = column.min.y + 5, yb = column.max.y - 34, wd = column.width() - 20, mid = (yt + yb) / 2;
    // Centre of the right label, whose box runs from mid − 14.5 to mid + 10.5.
    ui::Vec2 right{column.center().x + 0.369f * wd, mid - 2};
    for (bool keyboard : {false, true}) {
        Mood m;
        if (keyboard) {
            ASSERT_TRUE(m.script.tab_to(ui::widget_id("root").with("scene").with_number(2)));
            m.script.key(ui::Key::enter);
        } else {
            m.script.click(right);
        }
        EXPECT_EQ(m.working.settings.scene, 2);
        EXPECT_FLOAT_EQ(m.working.settings.density, 0.27f);
        ASSERT_EQ(m.actions.size(), 1u);
        m.script.wait(0.5);
        // The label now names the current scene, so select_scene refuses it and the count stays at
        // one.
        m.script.click(right);
        EXPECT_EQ(m.actions.size(), 1u) << "the current scene's label";
    }
}

TEST(MoodDial, APartScopeShowsTheHostStyle) {
    Mood m;
    // Swapped in before the first scripted input, so the click below meets the host style row.
    m.view = testing::view_of(player::PartRole::Drums, ViewKind::part_scope_fixed);
    // The middle of the row, which spans 31 to 7 points above the bottom edge. It senses hover
    // alone, so a click there publishes nothing.
    m.script.click({column.center().x, column.max.y - 19});
    EXPECT_TRUE(m.actions.empty());
    m.script.click(dial_centre());
    EXPECT_EQ(m.working.settings.scene, 1) << "the dial works as in the own performance";
    EXPECT_FLOAT_EQ(dragged_detent(0.0f, {20.0f, 0.0f}), 1.0f);
    // Moving down lowers the position: 0.5 − 1 is −0.5, held at 0.
    EXPECT_FLOAT_EQ(dragged_detent(0.5f, {0.0f, 20.0f}), 0.0f);
}

}  // namespace
}  // namespace tarvel::player_kit
