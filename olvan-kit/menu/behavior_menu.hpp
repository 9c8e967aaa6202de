#pragma once
// The generic menu routines every menu of the program is built with: a menu's contents with width
// alignment and its keyboard step, the button that opens a menu (a bar title or any other button)
// and the row that opens a submenu, and leaving a submenu by key.

#include <functional>
#include <string_view>

#include "olvan-kit/menu/behavior_state.hpp"
#include "olvan-kit/menu/entry.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::olvan {

struct MenuButtonResponse {
    ui::Response response;
    bool open = false;
};

using MenuContents = std::function<void(ui::Region&)>;

// The popup id of the menu a title or row opens.
ui::WidgetId menu_popup_id(ui::WidgetId opener);

// Takes the arrow keys of a focused, enabled menu button: Up/Down on a top-level button, Right on a
// submenu row. Sets `moved` when it took one and returns the row to focus.
MenuTarget take_menu_arrow_keys(const ui::Region& region, const ui::Response& response, bool in_menu, bool& moved);
// With `moved`: focus the button and open its menu (the submenu inside a menu).
void focus_menu_item(const ui::Region& region, const ui::Response& response, const MenuRef& menu, bool moved);
// Closes a menu by key and gives the keyboard back to its opener.
void leave_submenu(const ui::Region& region, const MenuRef& menu);
// Keeps a keyboard-opened submenu open while the pointer is elsewhere.
void sync_menu_navigation(const ui::Region& region, const MenuRef& submenu, bool activated_by_keyboard, bool was_open);
// One pass of a menu's contents: the rows are drawn by `rows`, then widths align and keys act.
void show_menu_contents(ui::Region& region, const MenuRef& menu, const MenuContents& rows);

// A top-level button opening a menu below `rect`; `bar` is its menu bar (0 for none).
MenuButtonResponse menu_button(ui::Region& region, ui::Rect rect, std::string_view label, ui::WidgetId bar,
                               bool enabled, const MenuContents& contents);
// A row inside a menu that opens a submenu to its right.
MenuButtonResponse submenu_button(ui::Region& region, const MenuEntry& entry, const MenuContents& contents);
// The width of a bar title's button.
float menu_title_width(const ui::Region& region, std::string_view label);

}  // namespace tarvel::olvan
