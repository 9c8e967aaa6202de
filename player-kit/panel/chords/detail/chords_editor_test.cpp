/*
 * Drives the editor with scripted clicks and keys in a pane of fixed size, then compares the
 * recorded actions and the working text with what is expected. Tests that need interaction build a
 * fresh Editor, so focus, text and recorded actions do not carry over. The others call the label,
 * status and inset functions directly. The click points depend on the editor's layout numbers and
 * have to move with them.
 */
#include <gtest/gtest.h>

#include "player-kit/panel/chords/chords_editor.hpp"
#include "test-support/panel_script/panel_harness.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player_kit {
namespace {

// With the usual inset of 6 the header spans x 37 to 1043 and y 553 to 579, so the y of 566 used
// by the click points is its middle. The field's text area starts at 37 + 81 + 6 = 124, well left
// of x 300.
constexpr ui::Rect pane{{14, 541}, {1066, 693}};
constexpr ui::Vec2 field{300, 566};
constexpr ui::Vec2 button{920, 566};

struct Editor : testing::PanelHarness {
    Editor()
        : PanelHarness([](ui::Region& root, const PlayerView& view, WorkingSettings& working, ActionSlot& slot) {
              // The child's name is part of the widget ids: the tests reach the button and the
              // toggle through "root", then "chords".
              ui::Region region = root.child(pane, "chords");
              show_chords_editor(region, view, working, slot);
          }) {}
};

const PlayerAction apply = action::ApplyChartText{};
const PlayerAction clear_region = action::SelectRegion{RegionSelection{}};

// Enter ends the editing, so the field is clicked again before the second half types into it.
TEST(ChordsEditor, EnterInTheFieldAppliesEvenUnchanged) {
    Editor e;
    e.script.click(field);
    e.script.key(ui::Key::enter);
    ASSERT_EQ(e.actions.size(), 1u);
    EXPECT_EQ(e.actions[0], apply);
    e.script.click(field);
    // End moves the caret behind the last chord wherever the click put it, so the typed text is
    // appended rather than inserted.
    e.script.frame({ui::InputEvent::key_event(ui::Key::end, true)});
    e.script.frame({ui::InputEvent::key_event(ui::Key::end, false), ui::InputEvent::typed(" | G")});
    EXPECT_EQ(e.working.chart_text, "G | D/F# | Em C | D | G");
    e.script.key(ui::Key::enter);
    EXPECT_EQ(e.actions.back(), apply);
    EXPECT_EQ(e.working.settings.chart, "G | D/F# | Em C | D") << "the editor never copies the text back itself";
}

TEST(ChordsEditor, ButtonAppliesAnEditElseClearsTheRange) {
    struct Case {
        const char* name;
        std::string text;
        RegionSelection region;
        const char* label;
        PlayerAction expected;
    };
    // One case for each outcome of the button. The second differs from the chart only in outer
    // white space, which is trimmed, so it counts as unedited. The third has first_beat 4 and
    // end_beat 8, shown as 5–8.
    const Case cases[] = {
        {"edited", "G | C", {}, "Play changes", apply},
        {"only white space differs", "  G | D/F# | Em C | D\n", {}, "Whole phrase", clear_region},
        {"a range selected", "G | D/F# | Em C | D", {1, 0, 4, 8}, "Selected beats   5\u20138    \u00D7", clear_region},
    };
    for (const Case& c : cases) {
        for (bool keyboard : {false, true}) {
            // A new editor for each input method keeps the count of exactly one action meaningful
            // and lets both start from the same text and range.
            Editor e;
            e.working.chart_text = c.text;
            e.working.region = c.region;
            EXPECT_EQ(apply_button_label(e.working, e.view.catalog).text, c.label) << c.name;
            if (keyboard) {
                ASSERT_TRUE(e.script.tab_to(ui::widget_id("root").with("chords").with("apply-or-range"))) << c.name;
                e.script.key(ui::Key::enter);
            } else {
                e.script.click(button);
            }
            ASSERT_EQ(e.actions.size(), 1u) << c.name;
            EXPECT_EQ(e.actions[0], c.expected) << c.name;
        }
    }
}

// Three characters are typed where two still fit, which tells cutting off the excess apart from
// refusing the whole insertion.
TEST(ChordsEditor, TheFieldRefusesTextBeyond2048Characters) {
    Editor e;
    e.working.chart_text = std::string(2046, 'C');
    e.script.click(field);
    e.script.frame({ui::InputEvent::key_event(ui::Key::end, true)});
    e.script.frame({ui::InputEvent::key_event(ui::Key::end, false), ui::InputEvent::typed("Gm7")});
    EXPECT_EQ(e.working.chart_text, std::string(2046, 'C').append("Gm"));
}

// Uses the same points that focus the field and press the button in the other tests. With the part
// scope's header there, they must reach nothing that types or acts.
TEST(ChordsEditor, APartScopeEditsNothing) {
    Editor e;
    e.view = testing::view_of(player::PartRole::Drums, ViewKind::part_scope_takes);
    e.script.click(field);
    e.script.frame({ui::InputEvent::typed("Am")});
    e.script.click(button);
    e.script.key(ui::Key::enter);
    EXPECT_TRUE(e.actions.empty());
    EXPECT_EQ(e.working.chart_text, "G | D/F# | Em C | D");
}

TEST(ChordsEditor, TheNoteDetailToggleSwitchesTheView) {
    const ui::WidgetId toggle = ui::widget_id("root").with("chords").with("note-detail").with("Tarvel");
    for (bool keyboard : {false, true}) {
        Editor e;
        e.view.score = test_support::drum_groove();
        // The toggle's state lives in the interface's temporary memory under its widget id, not in
        // the working settings. A missing entry reads as false, the state before the first use.
        auto flag = [&] { return e.script.context().memory().get_temp<bool>(toggle).value_or(false); };
        EXPECT_FALSE(flag()) << "no entry: the lead sheet";
        // The second pass starts from the state the first one left, so it proves that the toggle
        // also switches back.
        for (bool expected : {true, false}) {
            if (keyboard) {
                ASSERT_TRUE(e.script.tab_to(toggle));
                e.script.key(ui::Key::enter);
            } else {
                // 1043 is the header's right edge, the pane's 1066 less 23, and the toggle sits at
                // that end.
                e.script.click({1043 - 18.5f, 566});
                e.script.wait(0.5);
            }
            EXPECT_EQ(flag(), expected);
        }
        EXPECT_TRUE(e.actions.empty()) << "the toggle writes no action";
    }
}

// "Preparing" is reached by two routes: the own performance hands its status_key through, while a
// part scope derives the key from busy.
TEST(ChordsEditor, WithoutAScoreTheBodySaysWhy) {
    PlayerView view = testing::drum_view();
    view.status_key = "thinking";
    EXPECT_EQ(olvan::catalog_text(view.catalog, chords_status_key(view)), "Preparing");
    PlayerView scoped = testing::view_of(player::PartRole::Drums, ViewKind::part_scope_fixed);
    scoped.busy = true;
    EXPECT_EQ(olvan::catalog_text(scoped.catalog, chords_status_key(scoped)), "Preparing");
    scoped.busy = false;
    EXPECT_EQ(olvan::catalog_text(scoped.catalog, chords_status_key(scoped)), "No performance in this part");
}

TEST(ChordsEditor, ScreenInsetOfTheBassRole) {
    EXPECT_FLOAT_EQ(chords_screen_inset(player::PartRole::Bass, 100), 2.0f);
    EXPECT_FLOAT_EQ(chords_screen_inset(player::PartRole::Bass, 116), 6.0f);
    // (80 − 92) × 0.25 is −3, so this checks that a very low pane is held at 2 instead of getting
    // a negative inset.
    EXPECT_FLOAT_EQ(chords_screen_inset(player::PartRole::Bass, 80), 2.0f);
    EXPECT_FLOAT_EQ(chords_screen_inset(player::PartRole::Drums, 100), 6.0f);
}

TEST(ChordsEditor, AccessibleDescriptions) {
    Editor e;
    e.view.score = test_support::drum_groove();
    // The tree is read after a frame has been drawn with the score in place, because the
    // descriptions are published while drawing.
    e.script.frame();
    std::vector<std::string> labels, hints;
    for (const ui::AccessNode& n : e.script.context().interaction().access_tree()) {
        labels.push_back(n.label);
        if (n.hint) hints.push_back(*n.hint);
    }
    // Searched among the hints because the field publishes its title there and its content as the
    // text value.
    EXPECT_NE(std::find(hints.begin(), hints.end(), "Chords"), hints.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Whole phrase"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Show individual notes"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Drag across the beat grid to change only those beats."),
              labels.end());
}

}  // namespace
}  // namespace tarvel::player_kit
