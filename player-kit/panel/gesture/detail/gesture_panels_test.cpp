/*
 * Drives the gesture pad and the phrasing sliders with scripted pointer and key input. The fixture
 * lays both panels side by side in one root; a test sends input through `script`, then reads the
 * changed values from `working` and the emitted actions from `actions`. Slider targets are worked
 * out here from the column rectangle, while pad targets come from `gesture_pad` and its `travel`.
 * Steps within a test build on each other, since settings, focus and script time carry over until
 * a new `Panels` is made.
 */
#include <gtest/gtest.h>

#include "player-kit/panel/gesture/gesture_panels.hpp"
#include "test-support/panel_script/panel_harness.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Rect gesture_column{{250.7f, 329.494f}, {554.728f, 532.78f}};
constexpr ui::Rect phrasing_column{{554.728f, 329.494f}, {818.78f, 532.78f}};

struct Panels : testing::PanelHarness {
    Panels()
        : PanelHarness([](ui::Region& root, const PlayerView& view, WorkingSettings& working, ActionSlot& slot) {
              show_gesture_panel(root, gesture_column, view, working, slot);
              show_phrasing_panel(root, phrasing_column, view, working, slot);
          }) {}
};

// Row i of the phrasing panel: its track from f to f + g and its centre line.
struct Track {
    float f, g, line, label_y;
};
// Rebuilds the slider layout from the column, so its offsets have to agree with the ones the
// phrasing panel draws with. The two rows split the height between 36 below the top and 7 above
// the bottom: (525.78 - 365.494) / 2 = 80.143 each. Row 0 then has its line at y = 395.57 and its
// labels at 434.64, and its track starts at x = 582.728 and is 208.052 long.
Track track(int i) {
    float top = phrasing_column.min.y + 36, t = (phrasing_column.max.y - 7 - top) / 2;
    float u = top + static_cast<float>(i) * t, v = u + t - 1;
    return {phrasing_column.min.x + 28, phrasing_column.width() - 56, (u + 1 + v - 20) / 2, v - 10};
}

TEST(PhrasingPanel, PressSetsAtOnceLabelsSnapDoubleClickResets) {
    Panels p;
    Track row = track(0);
    // Ten points left of the track's start, so the raw value is below 0 and the result shows the
    // clamp as well as the immediate write.
    p.script.press({row.f - 10, row.line});
    EXPECT_FLOAT_EQ(p.working.settings.shaping.balance, 0.0f) << "a press on the far left, no drag";
    EXPECT_EQ(p.actions.size(), 1u);
    p.script.release();
    // The pause separates this click from the previous press, so the two are not taken together as
    // a double click.
    p.script.wait(0.5);
    p.script.click({phrasing_column.center().x + 20, row.label_y});
    EXPECT_FLOAT_EQ(p.working.settings.shaping.balance, 1.0f) << "the right label snaps to 1";
    p.script.wait(0.5);
    p.script.double_click({row.f + 0.2f * row.g, row.line});
    EXPECT_FLOAT_EQ(p.working.settings.shaping.balance, 0.5f);
    Track ring = track(1);
    p.script.wait(0.5);
    p.script.click({ring.f + 0.25f * ring.g, ring.line});
    EXPECT_NEAR(p.working.settings.shaping.ring, 0.25f, 1e-5f);
}

TEST(PhrasingPanel, ArrowsStepAndStopAtTheEnds) {
    struct Case {
        const char* name;
        float from;
        ui::Modifiers modifiers;
        ui::Key key;
        float to;
        bool action;
    };
    const Case cases[] = {
        {"ArrowRight 0.05", 0.5f, {}, ui::Key::arrow_right, 0.55f, true},
        {"Shift+ArrowRight 0.01", 0.5f, {.shift = true}, ui::Key::arrow_right, 0.51f, true},
        {"at 1.0 nothing", 1.0f, {}, ui::Key::arrow_right, 1.0f, false},
        {"ArrowLeft", 0.5f, {}, ui::Key::arrow_left, 0.45f, true},
    };
    for (const Case& c : cases) {
        Panels p;
        p.working.settings.shaping.ring = c.from;
        ASSERT_TRUE(p.script.tab_to(ui::widget_id("root").with("phrasing").with_number(1))) << c.name;
        // Emptied after focusing, so that only the key press can account for an action in the
        // check below.
        p.actions.clear();
        p.script.key(c.key, c.modifiers);
        EXPECT_NEAR(p.working.settings.shaping.ring, c.to, 1e-6f) << c.name;
        // The case starting at 1.0 has no room to step, and an unchanged value must not report an
        // edit.
        EXPECT_EQ(!p.actions.empty(), c.action) << c.name;
        EXPECT_EQ(p.script.context().interaction().focused(), ui::widget_id("root").with("phrasing").with_number(1))
            << c.name << ": arrows never move the focus";
    }
}

TEST(GesturePad, PressClampsArrowsStepDoubleClickRestoresThePreset) {
    Panels p;
    GesturePad pad = gesture_pad(gesture_column, 40);
    // The top right corner of the content area. Effort grows upward while y grows downward, so a
    // small y gives a high effort and both values end at 1.
    p.script.press({pad.content.max.x - 2, pad.content.min.y + 3});
    EXPECT_FLOAT_EQ(p.working.settings.density, 1.0f) << "outside the puck's travel: clamped";
    EXPECT_FLOAT_EQ(p.working.settings.effort, 1.0f);
    EXPECT_EQ(p.actions.size(), 1u);
    p.script.release();
    // No tabbing is needed here: the press has left the focus on the pad. The plain arrow takes
    // 0.05 off density, the shifted one below 0.01 off effort.
    p.script.key(ui::Key::arrow_left);
    EXPECT_NEAR(p.working.settings.density, 0.95f, 1e-6f);
    p.script.key(ui::Key::arrow_down, {.shift = true});
    EXPECT_NEAR(p.working.settings.effort, 0.99f, 1e-6f);
    p.script.wait(0.5);
    // The centre of the pad would itself mean about 0.5 for both values, so 0.44 and 0.70 can only
    // come from the reset.
    p.script.double_click(pad.pad.center());
    EXPECT_FLOAT_EQ(p.working.settings.density, 0.44f) << "scene 0's preset";
    EXPECT_FLOAT_EQ(p.working.settings.effort, 0.70f);
    EXPECT_EQ(p.actions.back(), PlayerAction{action::LiveEdit{}});
    ui::Rect t = pad.travel();
    // A quarter of the travel from the left and three quarters up from the bottom. Fractions are
    // taken of the puck's travel and not of the whole pad, which is inset by the puck's radius
    // plus 1.5.
    auto v = pad_values_at(pad, {t.min.x + 0.25f * t.width(), t.max.y - 0.75f * t.height()});
    EXPECT_NEAR(v[0], 0.25f, 1e-5f);
    EXPECT_NEAR(v[1], 0.75f, 1e-5f);
}

TEST(GesturePad, TitlesByRole) {
    EXPECT_EQ(phrasing_keys(player::PartRole::Drums).pad_title, "sticks");
    EXPECT_EQ(phrasing_keys(player::PartRole::Guitar).phrasing_title, "sweep");
    EXPECT_EQ(phrasing_keys(player::PartRole::Guitar).rows[2], "palm");
    Panels p;
    p.view = testing::view_of(player::PartRole::Guitar);
    // The role was swapped after construction, so a frame has to run before the access tree
    // carries the guitar labels.
    p.script.frame();
    std::vector<std::string> labels;
    for (const ui::AccessNode& n : p.script.context().interaction().access_tree()) labels.push_back(n.label);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Low strings \u00B7 High strings"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Pick pressure   Space \u2194 Busy   Gentle \u2194 Strong"),
              labels.end());
}

}  // namespace
}  // namespace tarvel::player_kit
