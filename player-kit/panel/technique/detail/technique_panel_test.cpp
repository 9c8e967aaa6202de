/*
 * Drives the technique column with scripted pointer and keyboard input, and calls its label and
 * key functions directly. The fixture draws the panel into the harness's root region; the tests
 * then read the chosen hand position from `working` and the published actions from `actions`.
 * Pointer positions are worked out from `column`, so they hit the intended button or row only
 * while the insets and gaps used here agree with the panel's layout.
 */
#include <gtest/gtest.h>

#include "player-kit/panel/technique/technique_panel.hpp"
#include "test-support/panel_script/panel_harness.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Rect column{{818.78f, 329.494f}, {1066, 532.78f}};
const ui::Rect body{{column.min.x + 11, column.min.y + 38}, {column.max.x - 11, column.max.y - 7}};

struct Technique : testing::PanelHarness {
    Technique()
        : PanelHarness([](ui::Region& root, const PlayerView& view, WorkingSettings& working, ActionSlot& slot) {
              show_technique_panel(root, column, view, working, slot);
          }) {}
};

ui::Vec2 button_centre(int k) {
    // Four buttons with gaps of 2 fill the body: 4 * (pitch - 2) + 3 * 2 gives back its width.
    // Here the body is 225.22 wide, so the pitch is 56.805 and a button is 54.805 wide.
    float pitch = (body.width() + 2) / 4;
    return {body.min.x + static_cast<float>(k) * pitch + (pitch - 2) / 2, body.center().y};
}

TEST(Technique, ChoosingAnotherPublishesTheSelectedOneNothing) {
    for (bool keyboard : {false, true}) {
        Technique t;
        if (keyboard) {
            ASSERT_TRUE(t.script.tab_to(ui::widget_id("root").with("hand").with_number(3)));
            t.script.key(ui::Key::enter);
        } else {
            t.script.click(button_centre(3));
        }
        EXPECT_EQ(t.working.settings.hand, player::HandPosition::Third);
        ASSERT_EQ(t.actions.size(), 1u);
        EXPECT_EQ(t.actions[0], PlayerAction{action::LiveEdit{}});
        t.actions.clear();
        // Time has to pass so that the next click counts as a new one and not as the second half
        // of a double click.
        t.script.wait(0.5);
        t.script.click(button_centre(3));
        EXPECT_TRUE(t.actions.empty()) << "the selected technique writes nothing";
    }
}

TEST(Technique, BassSwitchDragsRowByRow) {
    Technique t;
    t.view = testing::view_of(player::PartRole::Bass);
    float r = body.height() / 4, l = body.min.x + 0.162f * body.width();
    ui::Vec2 at{l + 3.5f, body.min.y + 0.5f * r};
    t.script.press(at);
    EXPECT_TRUE(t.actions.empty()) << "row 0 is already chosen";
    std::vector<player::HandPosition> seen;
    for (int step = 1; step <= 12; ++step) {
        // The pointer is at 0.5 + step / 3 rows from the top of the body. Steps 2, 5 and 8 are the
        // first in rows 1, 2 and 3; steps 11 and 12 are already below the body and must keep row
        // 3.
        t.script.move({at.x, at.y + r * static_cast<float>(step) / 3});
        if (seen.empty() || seen.back() != t.working.settings.hand) seen.push_back(t.working.settings.hand);
    }
    t.script.move({at.x, body.max.y + 50});
    t.script.release();
    EXPECT_EQ(seen, (std::vector{player::HandPosition::Natural, player::HandPosition::First,
                                 player::HandPosition::Second, player::HandPosition::Third}));
    EXPECT_EQ(t.actions.size(), 3u) << "one action in each frame the row changes";
    t.script.wait(0.5);
    t.script.drag({at.x, body.max.y - 2}, {at.x, body.min.y - 40});
    EXPECT_EQ(t.working.settings.hand, player::HandPosition::Natural) << "above the body gives row 0";
}

TEST(Technique, LabelModesByMeasuredWidths) {
    // Every character 6 points wide at 10.5, 6.6 at 11.5.
    auto measure = [](std::string_view t, float size) { return static_cast<float>(t.size()) * size * 0.5714f; };
    std::array<std::string_view, 4> drums{"Natural", "Ghost notes", "Backbeat", "Cross-stick"};
    struct Case {
        float pitch;
        bool shared;
        std::array<std::string, 2> ghost;
        float size;
    };
    // At 12 points "Ghost notes" measures 11 * 12 * 0.5714, about 75.4: that fits a pitch of 80
    // but not one of 60, where even 10.5 points would need 66.
    const Case cases[] = {
        {80.0f, false, {"Ghost notes", ""}, 12.0f},  // fits on one line
        {60.0f, false, {"Ghost", "notes"}, 11.0f},   // two lines of 11 points
        {40.0f, true, {"Ghost", "notes"}, 11.0f},    // even "Backbeat" does not fit at 10.5: one shared label
    };
    for (const Case& c : cases) {
        TechniqueLabels labels = technique_labels(drums, c.pitch, measure);
        EXPECT_EQ(labels.shared, c.shared) << c.pitch;
        // The broken lines are expected with `shared` set as well, so `own` has to be filled in
        // both modes.
        EXPECT_EQ(labels.own[1].lines, c.ghost) << c.pitch;
        EXPECT_FLOAT_EQ(labels.own[1].size, c.size) << c.pitch;
    }
}

TEST(Technique, RoleTechniques) {
    EXPECT_EQ(technique_keys(player::PartRole::Drums)[3], "stick");
    EXPECT_EQ(technique_keys(player::PartRole::Guitar)[2], "drive");
    EXPECT_EQ(technique_keys(player::PartRole::Bass)[1], "kick");
    EXPECT_EQ(technique_keys(player::PartRole::Keys)[3], "roll");
}

}  // namespace
}  // namespace tarvel::player_kit
