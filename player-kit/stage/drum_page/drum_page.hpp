#pragma once
// The drum product's panels, as the performance view's table takes them: the transport, the chords
// pane, the status strip, the stage with the drum kit, the mixer of the voice page and the four
// columns of the bottom band. The sound panel of the other roles is not part of the drum product.

#include "player-kit/panel/layout/performance_view.hpp"

namespace tarvel::player_kit {

[[nodiscard]] PerformancePanels drum_page_panels();

}  // namespace tarvel::player_kit
