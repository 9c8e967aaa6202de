/*
 * Closes the popup around a region, then each parent popup outwards until the id is 0.
 */
#include "player-kit/panel/shared/menus.hpp"

namespace tarvel::player_kit {

void close_enclosing_menus(const ui::Region& region) {
    ui::Interaction& interaction = region.context().interaction();
    for (ui::WidgetId popup = region.layer(); popup.value != 0;) {
        // Read first, while the popup is still open.
        const ui::WidgetId parent = interaction.popup_parent(popup);
        interaction.close_popup(popup);
        popup = parent;
    }
}

}  // namespace tarvel::player_kit
