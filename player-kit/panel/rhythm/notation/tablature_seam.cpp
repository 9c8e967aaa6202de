#include "player-kit/panel/rhythm/notation/rhythm_panel.hpp"

namespace tarvel::player_kit {

// The bass tablature is drawn by its own module; until it is linked here every bass page falls back
// to rhythm heads.
bool try_bass_tablature(const RhythmPage&, ui::Painter&) { return false; }

}  // namespace tarvel::player_kit
