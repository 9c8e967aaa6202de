#pragma once
// The player panels the product's shell draws, in the standalone's window and in the plug-in's
// editor alike: the performance view with the drum page's panels, the page button and the style menu.

#include "tarvel/shell/player_ui.hpp"

namespace tarvel::shell {

[[nodiscard]] PlayerPanels product_panels();

}  // namespace tarvel::shell
