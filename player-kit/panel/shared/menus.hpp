#pragma once
// Leaving a menu once a row of it was chosen: the popup the row is drawn in closes, with every menu
// it was opened from, so a choice in a submenu closes the whole chain.

#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

void close_enclosing_menus(const ui::Region& region);

}  // namespace tarvel::player_kit
