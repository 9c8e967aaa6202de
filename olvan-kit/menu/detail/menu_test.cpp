/*
 * Checks the menus by running scripted frames and comparing focus, open popups and row sizes. The
 * helpers pick_menu_target and shortcut_text are tested with tables of cases; most other tests use
 * Bar, which redraws a whole menu bar in each frame and keeps the rectangles that pointer events
 * aim at. Effects often land a frame after the input that caused them, so the tests run extra
 * empty frames before they look.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "olvan-kit/menu/behavior_bar.hpp"
#include "olvan-kit/menu/behavior_menu.hpp"
#include "olvan-kit/menu/entry.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::olvan {
namespace {

using ui::InputEvent;
using ui::Key;
using ui::WidgetId;

TEST(PickMenuTarget, WrapsSkipsDisabledRowsAndFindsNothingWhenAllAreDisabled) {
    WidgetId a = ui::widget_id("a"), b = ui::widget_id("b"), c = ui::widget_id("c"), d = ui::widget_id("d");
    // Only a and c are enabled. The disabled d sits at the end, so both the move to the last row
    // and the backward wrap have something to skip.
    const std::vector<MenuRow> rows{{a, true}, {b, false}, {c, true}, {d, false}};
    const std::vector<MenuRow> none{{a, false}, {b, false}};
    struct Case {
        const char* name;
        const std::vector<MenuRow>* rows;
        std::optional<WidgetId> current;
        MenuMove mode;
        bool backwards;
        std::optional<WidgetId> expected;
    };
    const Case cases[] = {
        {"first", &rows, {}, MenuMove::first, false, a},
        {"last skips a disabled end", &rows, {}, MenuMove::last, false, c},
        {"down skips disabled", &rows, a, MenuMove::step, false, c},
        {"down on the last wraps", &rows, c, MenuMove::step, false, a},
        {"up on the first wraps", &rows, a, MenuMove::step, true, c},
        {"no current, forwards", &rows, {}, MenuMove::step, false, a},
        {"unknown current, backwards", &rows, b, MenuMove::step, true, c},
        {"all disabled", &none, a, MenuMove::step, false, {}},
        {"all disabled, first", &none, {}, MenuMove::first, false, {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(pick_menu_target(*k.rows, k.current, k.mode, k.backwards), k.expected) << k.name;
}

TEST(ShortcutText, ArrowsAsGlyphsOtherKeysByName) {
    struct Case {
        Shortcut shortcut;
        const char* text;
    };
    const Case cases[] = {
        {{{.ctrl = true}, Key::arrow_down}, "Ctrl+↓"},
        {{{.ctrl = true}, Key::delete_key}, "Ctrl+Delete"},
        {{{.ctrl = true, .shift = true}, Key::s}, "Ctrl+Shift+S"},
        {{{}, Key::arrow_left}, "←"},
    };
    for (const Case& c : cases) EXPECT_EQ(shortcut_text(c.shortcut), c.text);
}

// A menu bar with File (New, Open [disabled], Recent ▸ {One, Two}, Save), Edit (Undo) and Help
// [disabled], driven by scripted frames.
struct Bar {
    ui::Context context;
    ui::FrameDriver driver{context};
    double time = 0.0;
    WidgetId bar = ui::widget_id("bar");
    // The tests leave this false, so that stepping and hovering have a disabled title to deal
    // with.
    bool help_enabled = false;
    // The width tests lengthen this label to make one row need more room than the others.
    std::string long_label = "Save";
    // Filled only while File is open, in the order New, Open, Recent, Save, so index 2 is Recent.
    std::vector<ui::Rect> file_rows;
    ui::Rect file_title, edit_title;

    // These ids must be built the same way as in menu_button and draw_menu_row: a title from the
    // root region's id, a row from its menu's popup id.
    WidgetId title(const char* name) const { return ui::widget_id("root").with(name); }
    WidgetId row(const char* menu, const char* label) const { return menu_popup_id(title(menu)).with(label); }
    WidgetId sub_row(const char* label) const { return menu_popup_id(row("File", "Recent")).with(label); }
    std::optional<WidgetId> focus() const { return context.interaction().focused(); }
    bool open(WidgetId opener) const { return context.interaction().popup_open(menu_popup_id(opener)); }

    void frame(std::vector<InputEvent> events = {}) {
        ui::FrameInput input;
        input.time = time;
        input.events = std::move(events);
        driver.run(input, [&](ui::Region& root) { draw(root); });
        time += 1.0 / 60.0;
    }
    // Starts with the keyboard on the File title, as Tab would leave it.
    void focus_file_title() {
        frame();
        context.interaction().request_focus(title("File"));
        frame();
    }
    void key(Key k, ui::Modifiers m = {}) {
        // Press and release go into one frame, so no key is still held when the next one is sent.
        frame({InputEvent::key_event(k, true, m), InputEvent::key_event(k, false, m)});
        frame();  // pending targets and focus requests land
    }

    void draw(ui::Region& root) {
        begin_menu_bar(root, bar);
        float x = 0.0f;
        auto title_rect = [&](const char* label) {
            float w = menu_title_width(root, label);
            ui::Rect r{{x, 0}, {x + w, 24}};
            x += w;
            return r;
        };
        file_title = title_rect("File");
        file_rows.clear();
        menu_button(root, file_title, "File", bar, true, [&](ui::Region& m) {
            file_rows.push_back(draw_menu_row(m, new_menu_entry("New")).rect);
            MenuEntry open = new_menu_entry("Open");
            open.enabled = false;
            file_rows.push_back(draw_menu_row(m, open).rect);
            file_rows.push_back(submenu_button(m, new_menu_entry("Recent"), [&](ui::Region& s) {
                                    draw_menu_row(s, new_menu_entry("One"));
                                    draw_menu_row(s, new_menu_entry("Two"));
                                }).response.rect);
            file_rows.push_back(draw_menu_row(m, new_menu_entry(long_label)).rect);
        });
        edit_title = title_rect("Edit");
        menu_button(root, edit_title, "Edit", bar, true,
                    [&](ui::Region& m) { draw_menu_row(m, new_menu_entry("Undo")); });
        menu_button(root, title_rect("Help"), "Help", bar, help_enabled,
                    [&](ui::Region& m) { draw_menu_row(m, new_menu_entry("About")); });
        end_menu_bar(root, bar);
    }
};

TEST(MenuKeyboard, FileMenuKeysMoveAmongEnabledRowsAndEscapeReturnsToTheTitle) {
    Bar b;
    b.focus_file_title();
    // Down marks the menu with a pending first row, which gets the focus once the rows are
    // registered and on screen.
    b.key(Key::arrow_down);
    ASSERT_TRUE(b.open(b.title("File")));
    EXPECT_EQ(b.focus(), b.row("File", "New")) << "Down on the title opens the menu at its first row";
    struct Step {
        Key key;
        WidgetId expected;
    };
    // The enabled rows are New, Recent and Save, so three Downs from New come back to New.
    const Step steps[] = {
        {Key::arrow_down, b.row("File", "Recent")},  // the disabled Open is skipped
        {Key::arrow_down, b.row("File", "Save")},   {Key::arrow_down, b.row("File", "New")},  // wraps
        {Key::arrow_up, b.row("File", "Save")},                                               // wraps back
        {Key::home, b.row("File", "New")},          {Key::end, b.row("File", "Save")},
    };
    for (const Step& s : steps) {
        b.key(s.key);
        EXPECT_EQ(b.focus(), s.expected) << ui::key_name(s.key);
    }
    // Only plain arrows are consumed, so with Ctrl the focus stays on Save, where End left it.
    b.key(Key::arrow_down, {.ctrl = true});
    EXPECT_EQ(b.focus(), b.row("File", "Save")) << "Ctrl+Down does not move";

    b.key(Key::escape);
    EXPECT_FALSE(b.open(b.title("File")));
    EXPECT_EQ(b.focus(), b.title("File")) << "focus goes back to the opener";

    b.key(Key::arrow_up);
    EXPECT_EQ(b.focus(), b.row("File", "Save")) << "Up on the title opens at the last row";
}

TEST(MenuKeyboard, CtrlArrowIsNotConsumed) {
    Bar b;
    b.focus_file_title();
    b.key(Key::arrow_down);
    // Uses frame instead of key, because key runs an empty frame afterwards and the check needs
    // the frame that received the press.
    b.frame({InputEvent::key_event(Key::arrow_down, true, {.ctrl = true})});
    // The bar's frame is over; the press must still be there for any later widget.
    EXPECT_TRUE(b.context.interaction().key_pressed(Key::arrow_down, {.ctrl = true}));
}

TEST(MenuKeyboard, LeftAndRightStepAcrossTheBarWithWrapAndSkipDisabledTitles) {
    Bar b;
    b.focus_file_title();
    b.key(Key::arrow_down);
    // Right closes File and leaves a pending open for Edit, which that title picks up when it is
    // drawn. The extra frame gives the newly opened menu time to appear and focus its row.
    b.key(Key::arrow_right);
    b.frame();
    EXPECT_FALSE(b.open(b.title("File")));
    EXPECT_TRUE(b.open(b.title("Edit")));
    EXPECT_EQ(b.focus(), b.row("Edit", "Undo")) << "the next menu opens at its first row";
    b.key(Key::arrow_right);  // Help is disabled: wraps to File
    b.frame();
    EXPECT_TRUE(b.open(b.title("File")));
    EXPECT_EQ(b.focus(), b.row("File", "New"));
    b.key(Key::arrow_left);
    b.frame();
    EXPECT_TRUE(b.open(b.title("Edit")));

    // On a focused title with no menu open, the arrows move the focus only.
    b.key(Key::escape);
    EXPECT_EQ(b.focus(), b.title("Edit"));
    b.key(Key::arrow_right);
    EXPECT_EQ(b.focus(), b.title("File"));
    EXPECT_FALSE(b.open(b.title("File")));
}

TEST(MenuKeyboard, SubmenuClosedByKeyboardStaysClosedUntilThePointerMoves) {
    Bar b;
    b.focus_file_title();
    b.key(Key::arrow_down);
    b.key(Key::arrow_down);
    ASSERT_EQ(b.focus(), b.row("File", "Recent"));
    // On the focused row Right is consumed by submenu_button, so it opens the submenu instead of
    // moving on to Edit.
    b.key(Key::arrow_right);
    b.frame();
    ASSERT_TRUE(b.open(b.row("File", "Recent")));
    EXPECT_EQ(b.focus(), b.sub_row("One"));
    b.key(Key::escape);
    EXPECT_FALSE(b.open(b.row("File", "Recent")));
    EXPECT_TRUE(b.open(b.title("File"))) << "Escape closes only the submenu";
    EXPECT_EQ(b.focus(), b.row("File", "Recent"));

    ui::Vec2 over_row = b.file_rows[2].center();
    b.frame({InputEvent::moved(over_row)});
    b.frame();
    b.frame();
    // The first move onto the row counts as movement; resting there afterwards must not reopen it
    // once closed by key again.
    b.context.interaction().request_focus(b.row("File", "Recent"));
    b.frame();
    // Opens and closes the submenu again with the pointer still on the row, which sets
    // closed_by_keyboard while nothing moves.
    b.key(Key::arrow_right);
    b.key(Key::escape);
    b.frame();
    b.frame();
    EXPECT_FALSE(b.open(b.row("File", "Recent"))) << "a resting pointer does not reopen it";
    // Three units to the right is still on the row but counts as motion, so submenu_button no
    // longer holds the submenu back.
    b.frame({InputEvent::moved(over_row + ui::Vec2{3, 0})});
    b.frame();
    EXPECT_TRUE(b.open(b.row("File", "Recent"))) << "moving the pointer does";
}

TEST(MenuWidth, RowsAlignToTheWidestAndSmallChangesStay) {
    Bar b;
    b.frame();
    // Opened directly, so neither a key nor a click takes part. The first frame sizes the popup
    // and the second shows it.
    b.context.interaction().open_popup(menu_popup_id(b.title("File")));
    b.frame();
    b.frame();
    ASSERT_FALSE(b.file_rows.empty());
    for (const ui::Rect& r : b.file_rows) {
        // No row here needs more than the menu's minimum of 232, so all of them are stretched to
        // it.
        EXPECT_FLOAT_EQ(r.width(), 232.0f);
        EXPECT_FLOAT_EQ(r.height(), 28.0f);
    }
    // A label that needs 260: measure the text so the row asks for exactly that much.
    b.long_label = "Save with a much longer name";
    b.frame();
    float wanted = load_menu_navigation(b.context, menu_popup_id(b.title("File"))).widest_row;
    // The new width has to exceed 232 by more than half a unit, or the menu would keep its old
    // width and the check after the next frame would prove nothing.
    ASSERT_GT(wanted, 232.5f);
    b.frame();
    for (const ui::Rect& r : b.file_rows) EXPECT_FLOAT_EQ(r.width(), wanted);
    MenuNavigation nav = load_menu_navigation(b.context, menu_popup_id(b.title("File")));
    // The rows still need wanted, so the stored width is off by 0.5, and show_menu_contents asks
    // for more than 0.5 before it changes anything.
    nav.width = wanted + 0.5f;  // a difference of 0.5 is kept
    store_menu_navigation(b.context, menu_popup_id(b.title("File")), nav);
    b.frame();
    EXPECT_FLOAT_EQ(load_menu_navigation(b.context, menu_popup_id(b.title("File"))).width, wanted + 0.5f);
}

TEST(MenuWidth, AWiderRowInTheSizingPassDiscardsItWithItsReasonOnce) {
    Bar b;
    b.long_label = "Save with a much longer name";
    b.frame();
    b.context.interaction().open_popup(menu_popup_id(b.title("File")));
    b.frame();  // the sizing pass
    // The long row measures more than 232 while the popup is still invisible, so
    // show_menu_contents discards the pass. The width is stored by then, so the next frame finds
    // no difference and gives no reason.
    EXPECT_EQ(b.context.interaction().discard_reasons(), std::vector<std::string>{"align menu row widths"});
    b.frame();
    EXPECT_TRUE(b.context.interaction().discard_reasons().empty());
}

TEST(MenuBar, HoverSwitchesMenusOnlyToAnEnabledTitle) {
    Bar b;
    b.frame({InputEvent::moved(b.file_title.center())});
    b.frame({InputEvent::pointer(ui::PointerButton::primary, true, b.file_title.center())});
    b.frame({InputEvent::pointer(ui::PointerButton::primary, false, b.file_title.center())});
    ASSERT_TRUE(b.open(b.title("File")));
    b.frame({InputEvent::moved(b.edit_title.center())});
    // A second motion is needed: begin_menu_bar looks at hover from the last frame, and the jump
    // above was the first frame over Edit.
    b.frame({InputEvent::moved(b.edit_title.center() + ui::Vec2{1, 0})});
    EXPECT_TRUE(b.open(b.title("Edit")));
    EXPECT_FALSE(b.open(b.title("File")));

    // Help is disabled: hovering it leaves Edit open.
    ui::Vec2 help{b.edit_title.max.x + 10.0f, 12.0f};
    b.frame({InputEvent::moved(help)});
    b.frame({InputEvent::moved(help + ui::Vec2{1, 0})});
    EXPECT_TRUE(b.open(b.title("Edit")));

    // A key pressed while the pointer moves does not switch by hover.
    b.frame({InputEvent::moved(b.file_title.center()), InputEvent::key_event(Key::a, true)});
    EXPECT_TRUE(b.open(b.title("Edit")));
}

TEST(MenuPopupButton, ClickTogglesAndRaises) {
    ui::Context context;
    ui::Interaction& in = context.interaction();
    WidgetId a = ui::widget_id("a"), p = ui::widget_id("p");
    // p is opened first and so starts below a; the click has to bring it to the top as well as ask
    // for the toggle.
    in.open_popup(p);
    in.open_popup(a);
    ui::Response click{.id = ui::widget_id("button"), .clicked = true, .primary_clicked = true};
    auto [response, command] = menu_popup_button_response(context, click, p, PopupCommand::none);
    EXPECT_EQ(command, PopupCommand::toggle);
    EXPECT_EQ(in.popup_order().back(), p);
    // A secondary click keeps an open popup raised but leaves the command as it was passed in.
    ui::Response secondary{.id = ui::widget_id("button"), .clicked = true};
    EXPECT_EQ(menu_popup_button_response(context, secondary, p, PopupCommand::none).second, PopupCommand::none);

    WidgetId child = ui::widget_id("child");
    in.open_popup(child, a);
    in.close_popup(child);
    in.open_popup(child, a);
    // The chain of child is a, then child. Raising a first and child second lifts both above p,
    // which gives p, a, child.
    raise_popup_chain(context, child);
    EXPECT_EQ(in.popup_order(), (std::vector<WidgetId>{p, a, child})) << "the chain rises with the popup on top";
}

TEST(MenuRow, EmptyMenusAndDegenerateRegionsDrawWithoutFault) {
    ui::Context context;
    ui::FrameDriver driver(context);
    driver.run({}, [&](ui::Region& root) {
        ui::Region zero = root.child({{5, 5}, {5, 5}}, "zero");
        draw_menu_row(zero, new_menu_entry(""));
        ui::Region nan = root.child({{NAN, NAN}, {INFINITY, NAN}}, "nan");
        draw_menu_row(nan, new_menu_entry("x"));
        show_menu_contents(root, {.opener = ui::widget_id("o"), .menu = ui::widget_id("m")}, [](ui::Region&) {});
    });
    // No row reported a width, so the widest stays 0 and the minimum of 232 applies.
    EXPECT_FLOAT_EQ(menu_min_width(context, ui::widget_id("m")), 232.0f);
}

}  // namespace
}  // namespace tarvel::olvan
