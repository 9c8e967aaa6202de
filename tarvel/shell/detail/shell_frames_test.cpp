// The shell driven as a user would, without a window: scripted pointer and key events through the
// toolkit's frame driver, widgets found by what the accessibility record shows.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "olvan-kit/menu/behavior_state.hpp"
#include "tarvel/shell/central_area.hpp"
#include "tarvel/shell/player_ui.hpp"
#include "tarvel/shell/title_bar.hpp"
#include "test-support/player/scripted_session.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::shell {
namespace {

using ui::InputEvent;
using ui::Key;

// Dialogs the user always dismisses.
class DismissedDialogs final : public player_kit::FileDialogs {
public:
    player_kit::DialogAnswer pick_file(const player_kit::DialogRequest&) override { return std::nullopt; }
    player_kit::DialogAnswer save_file(const player_kit::DialogRequest&) override { return std::nullopt; }
};

// File jobs get dialogs that answer nullopt, so a test can start one without a real window opening
// or a file being touched.
FileJobServices dismissing_services() {
    FileJobServices services;
    services.dialogs = std::make_shared<DismissedDialogs>();
    return services;
}

// The whole standalone shell with its input. The panels' callback captures this object and the
// driver and player refer to members of it, so it must not be copied or moved. Order matters as
// well: the context comes before the driver, and the scripted player before the reference to it.
struct Shell {
    ui::Context context;
    ui::FrameDriver driver{context};
    double time = 0.0;
    ui::Vec2 size{1080.0f, 694.0f};
    test_support::ScriptedPlayer scripted = test_support::new_scripted_player(standalone_mode, dismissing_services());
    Player& player = scripted.player;
    PlayerPanels panels;
    // What show_player_ui gave back in the latest frame; the next frame overwrites it, so read it
    // at once.
    std::optional<PlayerAction> returned;
    ui::Rect instrument_rect{};
    // What the page's panels choose in a pass; a test may also ask for the pass to be redone.
    std::function<std::optional<PlayerAction>(ui::Context&)> page;

    Shell() {
        // The callback looks up `page` on each call, so a test may set or change it between
        // frames.
        panels.instrument_area = [this](ui::Region& area, const player_kit::PlayerView&, player_kit::WorkingSettings&) {
            instrument_rect = area.rect();
            return page ? page(context) : std::nullopt;
        };
    }

    // Runs one frame: the title bar with its menus first, then the page below it. A menu choice is
    // thus already waiting on the player when show_player_ui routes actions, and takes effect in
    // the same frame.
    void frame(std::vector<InputEvent> events = {}) {
        ui::FrameInput input;
        input.display_size = size;
        input.time = time;
        input.events = std::move(events);
        driver.run(input, [&](ui::Region& root) {
            const TitleBarResult title =
                show_title_bar(root, olvan::chrome_colors_from_style(context),
                               olvan::window_control_labels(olvan::Language::en), {}, tarvel_identity, player, panels);
            ui::Region page_region = root.child(title.below, "page");
            ContextToolkit toolkit(context, {});
            returned = show_player_ui(player, page_region, toolkit, panels);
        });
        // The clock moves by a sixtieth of a second per frame and not with real time, which keeps
        // double clicks the same on a slow machine.
        time += 1.0 / 60.0;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // The first widget with exactly this label, as a copy that stays valid after later frames
    // rebuild the record. It describes the last frame run, so run one before asking.
    std::optional<ui::AccessNode> node(std::string_view label) const {
        for (const ui::AccessNode& n : context.interaction().access_tree()) {
            if (n.label == label) return n;
        }
        return std::nullopt;
    }
    ui::AccessNode require(std::string_view label) const {
        std::optional<ui::AccessNode> n = node(label);
        if (!n) throw std::runtime_error("nothing labelled " + std::string(label));
        return *n;
    }
    // Moves, presses and releases in separate frames, as a hand would. The position is read once
    // at the start, so the widget must not move while it is being clicked.
    void click(std::string_view label) {
        const ui::Vec2 at = require(label).rect.center();
        frame({InputEvent::moved(at)});
        frame({InputEvent::pointer(ui::PointerButton::primary, true, at)});
        frame({InputEvent::pointer(ui::PointerButton::primary, false, at)});
        frames(2);  // popups size themselves, then show
    }
    // Press and release arrive in one frame, and `repeat` marks the press as an auto-repeat. The
    // two frames after it let an opened menu settle.
    void key(Key k, ui::Modifiers m = {}, bool repeat = false) {
        InputEvent press = InputEvent::key_event(k, true, m);
        press.repeat = repeat;
        frame({press, InputEvent::key_event(k, false, m)});
        frames(2);
    }
    // Empty when nothing has focus, and also when the focused id was not published in the last
    // frame.
    std::optional<std::string> focused_label() const {
        std::optional<ui::WidgetId> focus = context.interaction().focused();
        for (const ui::AccessNode& n : context.interaction().access_tree()) {
            if (focus && n.id == *focus) return n.label;
        }
        return std::nullopt;
    }
    bool shown(std::string_view label) const { return node(label).has_value(); }
};

TEST(ShellFrames, AMenuRowChosenByPointerIsAppliedAndClosesTheMenu) {
    Shell s;
    s.frames(2);
    s.click("Help");
    ASSERT_TRUE(s.shown("Playing guide")) << "the Help menu opened";
    s.click("Playing guide");
    EXPECT_TRUE(s.player.guide_open);
    EXPECT_FALSE(s.shown("Playing guide")) << "the menu closed after the choice";
    EXPECT_TRUE(s.context.interaction().popup_open(ui::widget_id("zavo-guide"))) << "the guide window shows";
}

TEST(ShellFrames, MenuWidthsNeverFallBelowTheMinimum) {
    Shell s;
    s.frames(2);
    s.click("File");
    const ui::AccessNode row = s.require("Open");
    // Half a point of slack allows for rounding of the row's edges.
    EXPECT_GE(row.rect.width(), olvan::menu_min_row_width - 0.5f);
}

TEST(ShellFrames, ArrowsWalkTheBarAndWrapFromHelpToFile) {
    Shell s;
    s.frames(2);
    // Focus is set directly, with no click, so that the menu is still closed when the first arrow
    // arrives.
    s.context.interaction().request_focus(s.require("File").id);
    s.frame();
    s.key(Key::arrow_down);
    EXPECT_EQ(s.focused_label(), "New performance") << "Down on a title opens its menu at the first row";
    struct Step {
        Key key;
        const char* focused;
    };
    // The steps form one walk: each starts where the one before ended, so they cannot be reordered
    // or removed singly.
    const Step steps[] = {
        {Key::arrow_down, "Open"},
        {Key::end, "Export MIDI"},
        {Key::home, "New performance"},
        {Key::arrow_up, "Export MIDI"},            // wraps to the last enabled row
        {Key::arrow_right, "Copy to other take"},  // Edit opens at its first enabled row
        {Key::arrow_left, "New performance"},
        {Key::arrow_left, "Playing guide"},     // File wraps back to Help
        {Key::arrow_right, "New performance"},  // and Help on to File
        {Key::arrow_left, "Playing guide"},
        {Key::arrow_left, "Reconnect"},           // Settings
        {Key::arrow_left, "Style"},               // Performance
        {Key::arrow_left, "Copy to other take"},  // Left on a submenu row still leaves for the title before
    };
    for (const Step& step : steps) {
        s.key(step.key);
        EXPECT_EQ(s.focused_label(), step.focused) << ui::key_name(step.key);
    }
    // The walk ends in Edit, so a File row still in the record would mean that two menus were
    // open.
    EXPECT_FALSE(s.shown("New performance")) << "the menu left behind is closed";
}

TEST(ShellFrames, EscapeInTheLanguageSubmenuClosesOnlyTheSubmenu) {
    Shell s;
    s.frames(2);
    s.context.interaction().request_focus(s.require("Settings").id);
    s.frame();
    // Up on a closed title opens its menu at the last row, the counterpart of Down at the first.
    s.key(Key::arrow_up);  // the last row: Language
    ASSERT_EQ(s.focused_label(), "Language");
    s.key(Key::arrow_right);
    EXPECT_EQ(s.focused_label(), "English") << "Right opens the submenu at its first row";
    s.key(Key::arrow_down);
    EXPECT_EQ(s.focused_label(), "简体中文");
    s.key(Key::escape);
    // Focus goes back to the row that opened the submenu, so the arrows carry on from there.
    EXPECT_EQ(s.focused_label(), "Language");
    EXPECT_FALSE(s.shown("English"));
    EXPECT_TRUE(s.shown("Panel finish")) << "the Settings menu stays open";
}

TEST(ShellFrames, AnOpenMenuFollowsThePointerToAnotherTitle) {
    Shell s;
    s.frames(2);
    s.click("File");
    ASSERT_TRUE(s.shown("New performance"));
    const ui::Vec2 edit = s.require("Edit").rect.center();
    // The pointer comes in a point below the centre and then moves onto it. No button is pressed,
    // so the change of menu comes from the movement alone.
    s.frame({InputEvent::moved({edit.x, edit.y + 1})});
    s.frame({InputEvent::moved(edit)});
    EXPECT_EQ(s.focused_label(), "Edit");
    s.frames(2);
    EXPECT_TRUE(s.shown("Copy to other take"));
    EXPECT_FALSE(s.shown("New performance"));
}

TEST(ShellFrames, ShortcutsMatchModifiersExactlyAndOnlyUndoRedoRepeat) {
    Shell s;
    s.frames(2);
    // Two steps of history to walk.
    player_kit::record_edit_history(s.player.history, s.player.document, false);
    // Recording before each change leaves two earlier states, the first level and 0.5, behind the
    // current 0.25. Two undos can then be told apart by the size of the redo list.
    s.player.document.level = 0.5f;
    player_kit::record_edit_history(s.player.history, s.player.document, false);
    s.player.document.level = 0.25f;
    const ui::Modifiers ctrl{.ctrl = true}, ctrl_shift{.ctrl = true, .shift = true};

    s.key(Key::z, ctrl);
    EXPECT_EQ(s.player.history.redo.size(), 1u) << "Ctrl+Z undoes";
    s.scripted.session->automatic = test_support::ScriptedAnswer::prepared;
    s.key(Key::z, ctrl, true);
    EXPECT_EQ(s.player.history.redo.size(), 2u) << "an auto-repeat of Ctrl+Z undoes again";
    s.key(Key::z, ctrl_shift);
    EXPECT_EQ(s.player.history.redo.size(), 1u) << "Ctrl+Shift+Z redoes and never undoes";
    // The count of 1 rules out both mistakes: taken as an undo, this would make it 2, and taken as
    // a redo, 0.
    s.key(Key::z, {.ctrl = true, .alt = true});
    EXPECT_EQ(s.player.history.redo.size(), 1u) << "Ctrl+Alt+Z is no shortcut";

    s.key(Key::o, ctrl, true);
    EXPECT_FALSE(s.player.file_job) << "an auto-repeat alone opens nothing";
    // No drawn widget needs to have this id; the shortcuts ask only whether something holds the
    // focus.
    s.context.interaction().request_focus(ui::widget_id("a text field"));
    s.key(Key::o, ctrl);
    EXPECT_FALSE(s.player.file_job) << "a focused widget keeps its keys";
    s.context.interaction().surrender_focus(ui::widget_id("a text field"));
    // One frame is enough: the shortcut is read with the title bar and its action is routed at the
    // end of the same pass.
    s.frame({InputEvent::key_event(Key::o, true, ctrl)});
    EXPECT_TRUE(s.player.file_job) << "Ctrl+O opens";
}

TEST(ShellFrames, AMenuItemWinsOverThePageInTheSameFrame) {
    Shell s;
    s.frames(2);
    s.click("Help");
    const ui::Vec2 guide = s.require("Playing guide").rect.center();
    s.frame({InputEvent::moved(guide)});
    s.frame({InputEvent::pointer(ui::PointerButton::primary, true, guide)});
    // Set after the press, so the release frame is the first in which the menu and the page both
    // choose something. The page goes on choosing style 3, which is why the frame after it can
    // apply it.
    s.page = [](ui::Context&) { return std::optional<PlayerAction>(action::ChooseStyle{3}); };
    s.frame({InputEvent::pointer(ui::PointerButton::primary, false, guide)});
    EXPECT_TRUE(s.player.guide_open);
    // 54 is the style byte read while no style has been chosen.
    EXPECT_EQ(style_byte(s.player.working.settings), 54) << "the page's action of that frame is lost";
    s.frame();
    EXPECT_EQ(style_byte(s.player.working.settings), 3) << "the next frame takes the page's action";
}

TEST(ShellFrames, APageActionWaitsOutARedonePass) {
    Shell s;
    s.frames(2);
    int pass = 0;
    // The counter runs on across frames, so the first call alone chooses a style and asks for a
    // redo. The second chooses nothing, and a 7 applied then can have come only from the latch.
    s.page = [&pass](ui::Context& context) -> std::optional<PlayerAction> {
        ++pass;
        if (pass == 1) {
            context.request_discard("test pass");
            return action::ChooseStyle{7};
        }
        return std::nullopt;
    };
    s.frame();
    EXPECT_EQ(style_byte(s.player.working.settings), 54) << "nothing is applied in a pass that will be redone";
    s.frame();
    EXPECT_EQ(style_byte(s.player.working.settings), 7) << "the redone pass applies the latched action";
    s.page = [](ui::Context&) { return std::optional<PlayerAction>(); };
    // Clearing the style makes a leftover latch visible: the byte would read 7 again in place of
    // 54.
    s.player.working.settings.style.reset();
    s.frame();
    EXPECT_EQ(style_byte(s.player.working.settings), 54) << "a new frame starts with an empty latch";
}

TEST(ShellFrames, TheCentralAreaHasNoInnerMargin) {
    struct Case {
        ui::Vec2 window;
        ui::Rect instrument;
    };
    // The instrument starts at 73, the title bar and status line together, and runs to the
    // window's edges: a height of 694 leaves 621.
    const Case cases[] = {
        {{1080, 694}, {{0, 73}, {1080, 694}}},
        {{800, 574}, {{0, 73}, {800, 574}}},
    };
    for (const Case& c : cases) {
        Shell s;
        s.size = c.window;
        s.frames(2);
        EXPECT_EQ(s.instrument_rect, c.instrument) << c.window.x;
        EXPECT_EQ(s.instrument_rect.height(), c.window.y - title_bar_height - status_line_height);
    }
}

// Drives show_player_ui alone, with no title bar, since the plug-in draws its menus itself. The
// frame input keeps its default size, which the expected rectangle of 1080 by 694 relies on.
TEST(ShellFrames, ThePlugInDrawsItsMenusAboveThePageAndNoStatusLine) {
    ui::Context context;
    ui::FrameDriver driver(context);
    test_support::ScriptedPlayer scripted = test_support::new_scripted_player(plugin_mode, dismissing_services());
    PlayerPanels panels;
    ui::Rect instrument{};
    panels.instrument_area = [&](ui::Region& area, const player_kit::PlayerView& view, player_kit::WorkingSettings&) {
        instrument = area.rect();
        EXPECT_TRUE(view.plugin_mode);
        return std::optional<PlayerAction>();
    };
    for (int i = 0; i < 2; ++i) {
        driver.run(ui::FrameInput{}, [&](ui::Region& root) {
            ContextToolkit toolkit(context, {});
            (void)show_player_ui(scripted.player, root, toolkit, panels);
        });
    }
    std::optional<ui::AccessNode> file;
    bool status_line = false;
    for (const ui::AccessNode& n : context.interaction().access_tree()) {
        if (n.label == "File") file = n;
        // Matched by its beginning, so that the line is noticed whatever state is written after
        // the name.
        if (n.label.starts_with("Acoustic drums")) status_line = true;
    }
    ASSERT_TRUE(file) << "the menu bar in the \"instrument-menus\" strip";
    // At least the strip's insets, 1 point from the top and 12 from the side.
    EXPECT_GE(file->rect.min.y, 1.0f);
    EXPECT_GE(file->rect.min.x, 12.0f);
    EXPECT_FALSE(status_line);
    EXPECT_EQ(instrument, (ui::Rect{{0, 28}, {1080, 694}})) << "the page right under the 28-point strip";
}

TEST(ShellFrames, WithoutAudioTheStatusLineOffersRetry) {
    Shell s;
    s.frames(2);
    EXPECT_TRUE(s.shown("Acoustic drums  \u00b7  Ready"));
    EXPECT_FALSE(s.shown("Reconnect"));
    s.player.device_failed = true;
    s.frames(2);
    ASSERT_TRUE(s.shown("Audio unavailable  \u00b7  Reconnect"));
    // Labels are matched whole, so this finds the button and not the status text that also ends in
    // "Reconnect".
    const ui::AccessNode retry = s.require("Reconnect");
    EXPECT_LE(retry.rect.max.y, title_bar_height + status_line_height) << "the button sits in the status line";
    const ui::Vec2 at = retry.rect.center();
    // Done step by step because click() runs two more frames, and those would overwrite the
    // returned action.
    s.frame({InputEvent::moved(at)});
    s.frame({InputEvent::pointer(ui::PointerButton::primary, true, at)});
    s.frame({InputEvent::pointer(ui::PointerButton::primary, false, at)});
    EXPECT_EQ(s.returned, PlayerAction(action::RestartAudio{}));
}

TEST(ShellFrames, ADoubleClickOnTheTitleBackgroundMaximizesAndAMenuTitleDoesNot) {
    Shell s;
    s.frames(2);
    auto double_click = [&](ui::Vec2 at) {
        s.frame({InputEvent::moved(at)});
        // The second press falls in the same frame as the first click, so no time passes between
        // them. The commands are read straight after that frame.
        s.frame({InputEvent::pointer(ui::PointerButton::primary, true, at),
                 InputEvent::pointer(ui::PointerButton::primary, false, at),
                 InputEvent::pointer(ui::PointerButton::primary, true, at)});
        return s.context.interaction().window_commands();
    };
    EXPECT_EQ(double_click({700, 20}), std::vector{ui::WindowCommand::maximize});
    // Lets go of the button still held from the double click, then moves the clock on a second so
    // that the next presses are not counted together with these.
    s.frame({InputEvent::pointer(ui::PointerButton::primary, false, {700, 20})});
    s.time += 1.0;
    EXPECT_TRUE(double_click(s.require("Edit").rect.center()).empty());
}

TEST(ShellFrames, OurCloseButtonClosesAtOnceOnlyWithNothingUnsaved) {
    Shell s;
    s.frames(2);
    // The button's release, where the command goes out.
    const auto closes = [&] {
        const ui::Vec2 at = s.require("Close").rect.center();
        s.frame({InputEvent::moved(at)});
        s.frame({InputEvent::pointer(ui::PointerButton::primary, true, at)});
        s.frame({InputEvent::pointer(ui::PointerButton::primary, false, at)});
        // Read before another frame is run, since the commands looked for are those of the
        // release.
        const std::vector<ui::WindowCommand>& sent = s.context.interaction().window_commands();
        return std::find(sent.begin(), sent.end(), ui::WindowCommand::close) != sent.end();
    };
    // The document now differs from the saved one, which is what makes it unsaved.
    s.player.document.level = 0.4f;
    EXPECT_FALSE(closes()) << "unsaved: the user is asked first";
    EXPECT_TRUE(s.player.file_job) << "the question runs as a file job";
    // Waits for the job's worker in steps of a millisecond. The limit of 1000 turns lets a job
    // that never ends fail the checks below instead of hanging the test.
    for (int i = 0; i < 1000 && s.player.file_job; ++i) {  // these dialogs cannot ask: nothing is replaced
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        poll_player_workers(s.player);
    }
    EXPECT_EQ(s.player.status_key, "unasked");
    EXPECT_TRUE(closes()) << "told that it could not ask, the next close of the same edits goes";
    // Taking the saved document back leaves nothing unsaved, so this close passes without a
    // question.
    s.player.document = s.player.saved_document;
    EXPECT_TRUE(closes());
}

}  // namespace
}  // namespace tarvel::shell
