/*
 * Fills the shell's panel hooks with the player kit's drum page, its page button and its style
 * menu, so the shell can draw them without naming them itself.
 */
#include "tarvel/shell/product_panels.hpp"

#include "player-kit/panel/drawer/style_menu.hpp"
#include "player-kit/panel/frame/instrument_frame.hpp"
#include "player-kit/panel/layout/performance_view.hpp"
#include "player-kit/stage/drum_page/drum_page.hpp"

namespace tarvel::shell {

PlayerPanels product_panels() {
    PlayerPanels panels;
    panels.instrument_area = [](ui::Region& area, const player_kit::PlayerView& view,
                                player_kit::WorkingSettings& working) {
        return player_kit::show_instrument_scroll(area, view, working, player_kit::drum_page_panels());
    };
    // The hook passes no part, so the drum role is fixed here.
    panels.menu_bar.page_button = [](ui::Region& row, const olvan::TextCatalog& catalog) {
        player_kit::show_page_button(row, player::PartRole::Drums, catalog);
    };
    panels.menu_bar.style_menu = player_kit::show_style_menu;
    return panels;
}

}  // namespace tarvel::shell
