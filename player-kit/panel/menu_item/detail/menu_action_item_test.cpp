/*
 * Drives a popup with one action row through scripted frames and checks what ends up in the slot
 * and whether the popup stays open. The fixture owns the context, the frame driver and the slot,
 * and run() seeds the slot before drawing a frame, so a test can tell a write by the row from a
 * value that was left alone. Rows are located through the access tree of an earlier frame, so a
 * frame must have been drawn before row() is used.
 */
#include "player-kit/panel/menu_item/menu_action_item.hpp"

#include <gtest/gtest.h>

#include "ui-toolkit/frame.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

using ui::InputEvent;

// One open popup holding one action row, driven by scripted input.
struct MenuFixture {
    ui::Context context;
    ui::FrameDriver driver{context};
    ui::WidgetId popup = ui::widget_id("file-menu");
    olvan::MenuEntry entry = olvan::new_menu_entry("Save");
    PlayerAction action = action::InsertCommand{3};
    ActionSlot slot;

    MenuFixture() {
        context.interaction().open_popup(popup);
        // Frames without input let the popup appear and publish its row before a test asks for the
        // row's position.
        for (int i = 0; i < 3; ++i) run({}, {});
    }
    void run(ui::FrameInput input, ActionSlot before) {
        // Seeding happens before the frame: the row's own write, if there is one, lands on top of
        // it.
        slot = before;
        driver.run(input, [&](ui::Region& root) {
            ui::show_popup(root, popup, {10, 10}, 200, {},
                           [&](ui::Region& menu) { show_menu_action_item(menu, entry, action, slot); });
        });
    }
    ui::AccessNode row() const { return context.interaction().access_tree().at(0); }
    bool open() const { return context.interaction().popup_open(popup); }
};

TEST(MenuActionItem, ClickOrEnterHandsTheWholeActionOverAndCloses) {
    const ActionSlot earlier = action::ChooseStyle{5};
    for (bool keyboard : {false, true}) {
        MenuFixture menu;
        const ui::Vec2 at = menu.row().rect.center();
        if (keyboard) {
            // Focus is requested first and given a frame of its own, so Enter arrives at a row
            // that already holds it.
            menu.context.interaction().request_focus(menu.row().id);
            menu.run({}, {});
            menu.run(
                {.events = {InputEvent::key_event(ui::Key::enter, true), InputEvent::key_event(ui::Key::enter, false)}},
                earlier);
        } else {
            // Hover, press and release take a frame apiece. The earlier action is seeded in the
            // release frame, the one whose slot is compared below.
            menu.run({.pointer = at}, {});
            menu.run({.pointer = at, .primary_down = true}, {});
            menu.run({.pointer = at, .primary_down = false}, earlier);
        }
        EXPECT_EQ(menu.slot, ActionSlot(action::InsertCommand{3}))
            << (keyboard ? "Enter" : "click") << ": replaces the earlier write";
        EXPECT_FALSE(menu.open()) << (keyboard ? "Enter" : "click");
    }
}

TEST(MenuActionItem, ADisabledRowDoesNothing) {
    MenuFixture menu;
    menu.entry.enabled = false;
    // Redraws the row as disabled before the clicks start.
    menu.run({}, {});
    const ui::Vec2 at = menu.row().rect.center();
    const ActionSlot earlier = action::ChooseStyle{5};
    // The same value is seeded in the three frames, so the final comparison shows that the release
    // did not replace it.
    menu.run({.pointer = at}, earlier);
    menu.run({.pointer = at, .primary_down = true}, earlier);
    menu.run({.pointer = at, .primary_down = false}, earlier);
    EXPECT_EQ(menu.slot, earlier);
    EXPECT_TRUE(menu.open());
}

}  // namespace
}  // namespace tarvel::player_kit
