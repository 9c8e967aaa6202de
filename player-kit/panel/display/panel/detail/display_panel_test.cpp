/*
 * Plays scripted pointer input against the real panel and compares the actions it emits, along
 * with the page number it keeps in memory. The script calls the panel once per frame with the
 * current fields of Display, so a test changes a field and then runs a frame or a click to see the
 * effect. Emitted actions are only recorded and do not change the selection. The status strip is
 * tested through its text and colour functions, without painting.
 */
#include <gtest/gtest.h>

#include "player-kit/panel/display/panel/display_panel.hpp"
#include "test-support/panel_script/panel_script.hpp"
#include "test-support/panel_script/player_views.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player_kit {
namespace {

// 688 wide, so each beat of a full 16-beat page takes 43.
constexpr ui::Rect area{{0, 100}, {688, 200}};

std::shared_ptr<const player::PreparedScore> score_of_beats(std::uint64_t beats) {
    return test_support::drum_groove({.length_ticks = beats * 480});
}

// The script's callback captures this, so a Display has to stay where it was built. The script is
// declared last so that the fields it reads are initialised before it.
struct Display {
    PlayerView view = testing::drum_view();
    std::shared_ptr<const player::PreparedScore> score = score_of_beats(16);
    std::optional<player::Beats> selection;
    std::vector<PlayerAction> actions;
    testing::PanelScript script{[this](ui::Region& root) {
        // A fresh slot per frame means that each recorded action was made in that frame.
        ActionSlot slot;
        show_display_panel(root, area, view, score, selection, slot);
        if (slot) actions.push_back(*slot);
    }};
};

// The x of a beat (counted from 0) on a 16-beat page filling the area.
float beat_x(int beat, ui::Rect grid = area) {
    // Aims at the middle of the beat, where rounding cannot tip the result into a neighbour.
    return grid.min.x + (static_cast<float>(beat) + 0.5f) * grid.width() / 16;
}

PlayerAction range(std::uint16_t first, std::uint16_t end) {
    return action::SelectRegion{RegionSelection{1, 0, first, end}};
}
const PlayerAction cleared = action::SelectRegion{RegionSelection{}};

TEST(DisplayPanel, DraggingSelectsTheBeatsBetween) {
    Display d;
    d.script.drag({beat_x(6), 150}, {beat_x(2), 150});  // beat 7 back to beat 3
    // Only the last action counts, because a drag may report a range on several frames. Beats 6
    // and 2 give {2, 7} with the end excluded.
    EXPECT_EQ(d.actions.back(), range(2, 7));
    d.actions.clear();
    d.script.click({beat_x(9), 150});
    ASSERT_EQ(d.actions.size(), 1u);
    EXPECT_EQ(d.actions[0], range(9, 10)) << "a click selects one beat";
}

TEST(DisplayPanel, RightOrDoubleClickClears) {
    Display d;
    d.script.secondary_click({beat_x(4), 150});
    EXPECT_EQ(d.actions.back(), cleared);
    d.script.wait(0.5);
    d.actions.clear();
    d.script.double_click({beat_x(4), 150});
    // The first press of a double click may select a beat, so the test asks only that clearing
    // comes last.
    EXPECT_EQ(d.actions.back(), cleared);
}

TEST(DisplayPanel, PagesFollowThePlayheadAndAnOutsideSelection) {
    Display d;
    d.score = score_of_beats(40);
    ui::Memory& memory = d.script.context().memory();
    // Has to match the id built in show_paging, including the length in ticks.
    ui::WidgetId page_id = ui::widget_id("root").with("roll").with_number(40 * 480);
    // This frame records that there is no selection, so the one set next counts as a change.
    d.script.frame();
    EXPECT_EQ(memory.get_temp<std::uint16_t>(page_id), 0);
    d.selection = player::Beats{34, 36};  // restored from a document
    d.script.frame();
    EXPECT_EQ(memory.get_temp<std::uint16_t>(page_id), 2);
    d.view.playing = true;
    d.view.position_beats = 45.0;  // the second loop: beat 5
    d.script.frame();
    EXPECT_EQ(memory.get_temp<std::uint16_t>(page_id), 0);
    // 11 is half the arrow width, which puts the click on the centre of the next arrow.
    d.script.click({area.max.x - 11, 150});  // the next arrow is dim while playing
    EXPECT_EQ(memory.get_temp<std::uint16_t>(page_id), 0);
    d.view.playing = false;
    // The selection is the one already seen on page 2, so stopping does not turn back there and
    // the click goes from page 0 to 1.
    d.script.click({area.max.x - 11, 150});
    EXPECT_EQ(memory.get_temp<std::uint16_t>(page_id), 1);
    EXPECT_TRUE(d.actions.empty()) << "arrows select nothing";
}

TEST(DisplayPanel, APartScopeLocatesInsteadOfSelecting) {
    Display d;
    d.view = testing::view_of(player::PartRole::Drums, ViewKind::part_scope_takes);
    d.score = score_of_beats(40);
    // Set on purpose: a part scope has to ignore it.
    d.selection = player::Beats{0, 4};
    d.script.click({area.max.x - 11, 150});  // to page 1
    ui::Rect grid{{area.min.x + 24, area.min.y}, {area.max.x - 24, area.max.y}};
    d.script.click({grid.center().x, 150});
    ASSERT_EQ(d.actions.size(), 1u);
    // Page 1 runs from tick 7680 to 15360, and its middle is 11520.
    EXPECT_EQ(d.actions[0], PlayerAction{action::Locate{11520}});
    d.actions.clear();
    d.script.wait(0.5);
    d.script.drag({beat_x(3, grid), 150}, {beat_x(8, grid), 150});
    d.script.secondary_click({beat_x(3, grid), 150});
    for (const PlayerAction& a : d.actions) EXPECT_NE(a.index(), 9u) << "no beat range in a part scope";
    // Played on past the end, the part scope holds the last page.
    d.view.playing = true;
    // Capped at beat 39 this is page 2, whereas wrapping to beat 5 would give page 0.
    d.view.position_beats = 45.0;
    d.script.frame();
    ui::WidgetId page_id = ui::widget_id("root").with("roll").with_number(40 * 480);
    EXPECT_EQ(d.script.context().memory().get_temp<std::uint16_t>(page_id), 2);
}

TEST(DisplayPanel, TheIndividualNotesViewSelectsAndLocatesAlike) {
    for (ViewKind kind : {ViewKind::own_performance, ViewKind::part_scope_fixed}) {
        Display d;
        d.view = testing::view_of(player::PartRole::Drums, kind);
        d.view.playing = true;
        d.view.position_beats = 3.3;
        // Switches the panel to the individual notes before its first frame.
        d.script.context().memory().insert_temp(ui::widget_id("root").with("note-detail").with("Tarvel"), true);
        d.script.click({beat_x(8), 150});
        ASSERT_EQ(d.actions.size(), 1u);
        if (kind == ViewKind::own_performance) {
            EXPECT_EQ(d.actions[0], range(8, 9));
        } else {
            // The middle of beat 8 is 8.5 × 480 = 4080 ticks; locating is finer than whole beats.
            // With 16 beats there are no arrows, so the grid is the full area.
            EXPECT_EQ(d.actions[0], PlayerAction{action::Locate{3840 + 240}});
        }
    }
}

TEST(StatusStrip, Columns) {
    PlayerView view = testing::drum_view();
    view.status_key = "idle";
    EXPECT_EQ(status_strip_texts(view), (std::array<std::string, 3>{"Ready", "Acoustic drums", "Preparing"}));
    view.score = score_of_beats(64);
    // Two loops of 64 beats drop out, which leaves 9.5 beats and so bar 3 of 16.
    view.position_beats = 9.5 + 64 * 2;
    EXPECT_EQ(status_strip_texts(view)[2], "Performance    \u00B7    03  /  16");
    view.follow_host = true;
    EXPECT_EQ(status_strip_texts(view)[2], "Follow host    \u00B7    03  /  16");
    PlayerView scoped = testing::view_of(player::PartRole::Drums, ViewKind::part_scope_takes);
    EXPECT_EQ(status_strip_texts(scoped)[2], "Following the host") << "with or without a score";
    scoped.score = view.score;
    EXPECT_EQ(status_strip_texts(scoped)[2], "Following the host");
}

TEST(StatusStrip, LampColours) {
    EXPECT_EQ(status_lamp_colour("device", false), ui::rgb(0xFF886D));
    // Busy is set here to show that it does not override a failure.
    EXPECT_EQ(status_lamp_colour("failed", true), ui::rgb(0xFF886D));
    EXPECT_EQ(status_lamp_colour("ready", true), ui::rgb(0xFFB44B));
    EXPECT_EQ(status_lamp_colour("ready", false), ui::rgb(0x7CF4BE));
}

}  // namespace
}  // namespace tarvel::player_kit
