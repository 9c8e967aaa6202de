#pragma once
// Bass tablature on the rhythm panel's page: four string lines and each note's fret number in a
// box on its string just after the note's time; the note at the playhead lights while playing.
// When the page is too low or its notes cannot all be boxed, nothing is drawn and the panel shows
// its bass notation instead.

#include "player-kit/panel/rhythm/page/rhythm_page.hpp"
#include "ui-toolkit/painter.hpp"

namespace tarvel::player_kit {

// True when the page was drawn as tablature; false (nothing drawn) for the notation fall-back.
[[nodiscard]] bool show_tablature(const RhythmPage& page, ui::Painter& painter);

}  // namespace tarvel::player_kit
