#pragma once
// The menu bar's keyboard and pointer behaviour: arrow keys step across the titles, an open menu
// follows the focus, and moving the pointer over another title while a menu is open switches menus.
// Also the open command of every button that owns a popup, and raising a chain of popups.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "olvan-kit/menu/behavior_state.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::olvan {

enum class MenuSwitch : std::uint8_t { deferred = 0, before_drawing = 1, none = 2 };

struct MenuBarNavigation {
    std::vector<MenuRow> menus;
    std::uint64_t pass = 0;
    std::optional<ui::Vec2> pointer;
    ui::WidgetId pending_open{};
    ui::WidgetId restore_menu{}, restore_focus{};
    ui::WidgetId switch_from{}, switch_to{};
    MenuSwitch switch_state = MenuSwitch::none;
};

enum class PopupCommand : std::uint8_t { none, open, close, toggle };

ui::WidgetId menu_bar_navigation_id(ui::WidgetId bar);
MenuBarNavigation load_menu_bar_navigation(const ui::Context& context, ui::WidgetId bar);
void store_menu_bar_navigation(ui::Context& context, ui::WidgetId bar, MenuBarNavigation navigation);

// Runs before a bar's titles are drawn: hover switching and arrow keys on a focused title.
void begin_menu_bar(const ui::Region& region, ui::WidgetId bar);
// Runs after the titles: a deferred hover switch happens now, if its target turned out enabled.
void end_menu_bar(const ui::Region& region, ui::WidgetId bar);
// From inside a top-level menu: to the previous or next enabled title of its bar.
void menu_bar_keyboard_navigation(const ui::Region& region, const MenuRef& menu, bool backwards);
// Opens a popup and every menu it hangs from, and stacks them with the popup on top.
void raise_popup_chain(ui::Context& context, ui::WidgetId popup);
void focus_and_repaint(ui::Context& context, ui::WidgetId id);
// The popup command a popup-owning button's response stands for; it raises the popup as it goes.
std::pair<ui::Response, PopupCommand> menu_popup_button_response(ui::Context& context, const ui::Response& response,
                                                                 ui::WidgetId popup, PopupCommand command);

}  // namespace tarvel::olvan
