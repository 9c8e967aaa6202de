#pragma once
// One menu row: the entry record every menu of the program is filled with, its fixed-height row with
// icon, label and shortcut, how it reports its width and itself to the menu's keyboard state, and the
// focus outline of the buttons that open menus.

#include <optional>
#include <string>
#include <string_view>

#include "olvan-kit/icons/icon.hpp"
#include "olvan-kit/theme/tokens.hpp"
#include "ui-toolkit/input.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::olvan {

// A key with its modifiers; shown beside an entry, handled by the menu's owner.
struct Shortcut {
    ui::Modifiers modifiers;
    ui::Key key = ui::Key::other;
};

struct MenuEntry {
    std::string label;
    std::optional<Shortcut> shortcut;
    bool enabled = true;
    bool ticked = false;       // the icon box shows the check mark
    bool destructive = false;  // label and icon in the danger colour
    bool attention = false;    // label and icon in orange; amber hover fill
    Icon icon = Icon::None;
};

inline constexpr float menu_row_height = 28.0f;

MenuEntry new_menu_entry(std::string_view label);
// The shortcut as shown: modifiers as the toolkit writes them, the key by name, arrows as arrows.
std::string shortcut_text(const Shortcut& shortcut);
// A row drawn in a disabled region unless `enabled` (or the region is disabled already).
ui::Response menu_item_row(ui::Region& region, bool enabled, const MenuEntry& entry);
// Allocates, registers and paints one row; a click activates the entry.
ui::Response draw_menu_row(ui::Region& region, const MenuEntry& entry);
// Enters a row into the enclosing menu's keyboard order.
void register_menu_row(const ui::Region& region, const ui::Response& response);
// The keyboard outline of a button that opens a menu; a pointer click on an open menu's button ends it.
void paint_menu_focus_ring(const ui::Region& region, const ui::Response& response, const ThemeTokens& tokens,
                           bool popup_was_open);

}  // namespace tarvel::olvan
