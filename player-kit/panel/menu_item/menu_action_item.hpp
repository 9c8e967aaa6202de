#pragma once
// The one row operation of the menu bar's menus: a kit menu row standing for one PlayerAction.
// Choosing it (pointer click or keyboard activation) hands the whole action to the frame's slot,
// replacing whatever was written before, and closes the menu. A disabled row does nothing.

#include "olvan-kit/menu/entry.hpp"
#include "player-kit/panel/shared/panel.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

void show_menu_action_item(ui::Region& region, const olvan::MenuEntry& entry, const PlayerAction& action,
                           ActionSlot& slot);

}  // namespace tarvel::player_kit
