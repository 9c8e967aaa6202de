#pragma once
// What each menu of the bar holds in the player's present state: its rows in order (an action row
// with its entry and action, a separator, or a row that opens a submenu), read afresh every pass.
// Drawing them is the bar's; this is only the tables and their conditions.

#include <cstdint>
#include <optional>
#include <vector>

#include "olvan-kit/menu/entry.hpp"
#include "player-kit/view/player_action.hpp"
#include "tarvel/shell/menu_bar.hpp"

namespace tarvel::shell {

enum class MenuId : std::uint8_t { file, edit, performance, style, settings, insert, language, help };

struct MenuItem {
    enum class Kind : std::uint8_t { action, separator, submenu };
    Kind kind = Kind::action;
    olvan::MenuEntry entry;  // the row (a submenu row shows only its label)
    PlayerAction action;     // what an action row yields
    MenuId submenu = MenuId::file;

    static MenuItem separator() {
        MenuItem item;
        item.kind = Kind::separator;
        return item;
    }
};

// The rows of a menu. The Style submenu's rows belong to the player panels, so its list is empty;
// `kit_language` is the language the kit's own texts are asked in.
[[nodiscard]] std::vector<MenuItem> menu_items(MenuId menu, const MenuBarInputs& inputs, olvan::Language kit_language);

}  // namespace tarvel::shell
