#include "player-kit/panel/rhythm/notation/detail/rhythm_panel.hpp"
#include "player-kit/panel/tablature/detail/tablature.hpp"

namespace tarvel::player_kit {

bool try_bass_tablature(const RhythmPage& page, ui::Painter& painter) { return show_tablature(page, painter); }

}  // namespace tarvel::player_kit
