/*
 * Draws one menu row and, in the frame it is clicked or activated by keyboard, copies the action
 * into the slot and then closes the menus around the region.
 */
#include "player-kit/panel/menu_item/menu_action_item.hpp"

#include "player-kit/panel/shared/menus.hpp"

namespace tarvel::player_kit {

void show_menu_action_item(ui::Region& region, const olvan::MenuEntry& entry, const PlayerAction& action,
                           ActionSlot& slot) {
    const ui::Response response = olvan::menu_item_row(region, entry.enabled, entry);
    if (!response.primary_clicked && !response.keyboard_activated) return;
    slot = action;
    close_enclosing_menus(region);
}

}  // namespace tarvel::player_kit
