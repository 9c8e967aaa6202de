/*
 * Drives the stage through scripted pointer and key input and checks the audition requests it
 * returns. The fixture draws the stage in every scripted frame and collects the requests, so the
 * tests count them to tell a new contact from a repeat. Points to press come from the kit, pulse
 * and neck geometry, applied to the stage inset by 1, as the shell does before drawing.
 */
#include <gtest/gtest.h>

#include "player-kit/stage/kit/drum_kit.hpp"
#include "player-kit/stage/neck/neck_geometry.hpp"
#include "player-kit/stage/pulse/pulse_screens.hpp"
#include "player-kit/stage/widget/stage_widget.hpp"
#include "test-support/panel_script/panel_script.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player_kit {
namespace {

using test_support::note_event;

// Inset by 1 it is 208.494 high, just over the 208 at which the pulse screens stop growing.
constexpr ui::Rect stage{{26, 111}, {1054, 321.494f}};
const ui::WidgetId stage_id = ui::widget_id("player-contact");

// The callback reads record through this, so a test can change the record between inputs and the
// next frame shows it.
struct Stage {
    StageRecord record;
    std::vector<sync::AuditionNote> requests;
    testing::PanelScript script{[this](ui::Region& root) {
        if (auto note = draw_bench_stage(record, root, stage, stage_id)) requests.push_back(*note);
    }};

    Stage() {
        record.role_name = "Acoustic drums";
        record.press_text = "Tap or glide across the instrument to audition without recording.";
        record.effort = 0.5f;
    }
};

// An unknown key gives (0, 0), which is outside the stage.
ui::Vec2 centre_of(std::uint8_t key) {
    KitGeometry g = kit_geometry(stage.shrink(1.0f));
    for (const KitElement& e : kit_elements) {
        if (e.key == key) return g.centre_of(e);
    }
    return {};
}

TEST(BenchStage, AHeldContactSoundsOnceAndAGlideSoundsTheNextDrum) {
    Stage s;
    s.script.press(centre_of(36));
    // Three points to the side is still the kick, so the pointer moves without changing element.
    s.script.move({centre_of(36).x + 3, centre_of(36).y});
    ASSERT_EQ(s.requests.size(), 1u) << "holding still on the kick";
    EXPECT_EQ(s.requests[0], (sync::AuditionNote{350, 36, 0, 98, 0}));
    s.script.move(centre_of(38));
    ASSERT_EQ(s.requests.size(), 2u) << "gliding onto the snare";
    EXPECT_EQ(s.requests[1].key, 38);
    s.script.release();
    s.script.press(centre_of(36));
    ASSERT_EQ(s.requests.size(), 3u) << "a new press on the kick";
    EXPECT_EQ(s.requests[2].key, 36);
}

TEST(BenchStage, HoverAloneSoundsNothingAndTheFloorShowsThePressText) {
    Stage s;
    s.script.move(centre_of(38));
    EXPECT_EQ(s.script.context().interaction().cursor(), ui::CursorIcon::pointing_hand);
    s.script.press({stage.min.x + 3, stage.max.y - 3});
    // Long enough for the tooltip to show; its text appears only where nothing is hit.
    s.script.wait(0.6);
    EXPECT_TRUE(s.requests.empty());
    EXPECT_EQ(s.script.context().interaction().tooltips(), std::vector<std::string>{s.record.press_text});
}

TEST(BenchStage, EnterAuditionsTheNoteAtThePlayhead) {
    Stage s;
    // A snare of 1/20 beat; the playhead 1/10 beat after it, stopped.
    s.record.score = std::make_shared<const player::PreparedScore>(
        test_support::finalized_score(player::PartRole::Drums, {note_event(960, 984, 38)}, {.length_ticks = 1920}));
    // At 480 ticks a beat the snare runs from 2.0 to 2.05, so it has ended by 2.1 and Enter still
    // finds it.
    s.record.position = 2.1;
    ASSERT_TRUE(s.script.tab_to(stage_id));
    s.script.key(ui::Key::enter);
    ASSERT_EQ(s.requests.size(), 1u);
    EXPECT_EQ(s.requests[0], (sync::AuditionNote{500, 38, 38, 100, 0}));
    s.script.key(ui::Key::space);
    EXPECT_EQ(s.requests.size(), 1u) << "Space is the play key, not an audition";
    s.record.score = nullptr;
    s.script.key(ui::Key::enter);
    EXPECT_EQ(s.requests.size(), 1u) << "no score, nothing to audition";
}

TEST(BenchStage, APulseStepAuditions) {
    Stage s;
    s.record.score = test_support::drum_groove();
    s.record.accent = ui::rgb(0xFF7767);
    PulseLayout layout = *pulse_layout(stage.shrink(1.0f), kit_geometry(stage.shrink(1.0f)).width);
    ui::Rect hats = layout.screens[2];
    float step = (hats.width() - 14) / 16;
    // Steps share the width left after 7 points on each side; 2.5 steps in is the middle of step
    // 2, and 2 × 120 ticks is 240.
    s.script.press({hats.min.x + 7 + 2.5f * step, hats.max.y - 10});  // the hat at tick 240
    ASSERT_EQ(s.requests.size(), 1u);
    EXPECT_EQ(s.requests[0].duration_ms, 910);
    EXPECT_EQ(s.requests[0].key, 42);
}

TEST(BenchStage, RoleZeroDrawsTheKeyboardAndEveryOtherRoleButDrumsTheNeck) {
    // Left of the nut on the lowest string, the neck's open string; the keyboard's lowest C is there.
    const ui::Rect drawing = stage.shrink(1.0f);
    struct Case {
        std::uint8_t role;
        std::uint16_t duration;
        std::uint8_t key;
    };
    // 7 has no case of its own and must give the same result as 3.
    for (const Case& c : {Case{0, 620, 36}, Case{1, 540, 28}, Case{3, 740, 40}, Case{7, 740, 40}}) {
        // A fresh stage per role, so each count starts at zero.
        Stage s;
        s.record.role = c.role;
        const ui::Vec2 point =
            c.role == 0 ? ui::Vec2{drawing.min.x + 20, drawing.max.y - 20}
                        : ui::Vec2{drawing.min.x + 5, neck_geometry(drawing, neck_variant(c.role), 12).string_y(0)};
        s.script.press(point);
        ASSERT_EQ(s.requests.size(), 1u) << int(c.role);
        EXPECT_EQ(s.requests[0].duration_ms, c.duration) << int(c.role);
        EXPECT_EQ(s.requests[0].key, c.key) << int(c.role);
    }
}

}  // namespace
}  // namespace tarvel::player_kit
