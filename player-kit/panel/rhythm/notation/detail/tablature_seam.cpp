/*
 * Passes a bass page to the tablature and returns its answer unchanged to the caller.
 */
#include "player-kit/panel/rhythm/notation/rhythm_panel.hpp"
#include "player-kit/panel/tablature/tablature.hpp"

namespace tarvel::player_kit {

bool try_bass_tablature(const RhythmPage& page, ui::Painter& painter) { return show_tablature(page, painter); }

}  // namespace tarvel::player_kit
