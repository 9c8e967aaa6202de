#pragma once
// The note-detail toggle in the chords editor's header: it switches the display panel between the
// lead-sheet view ("Show individual notes" offered) and the individual-notes view ("Show chords and
// rhythm" offered). The flag lives in the toolkit's temporary memory per product.

#include "player-kit/view/player_view.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// Draws the toggle in the header's right 37 points and returns the rest of the header, 5 points
// short of its separator.
ui::Rect show_note_detail_toggle(ui::Region& region, ui::Rect header, const PlayerView& view);

// Whether the individual-notes view is chosen; false until the toggle is first clicked.
[[nodiscard]] bool note_detail_flag(const ui::Region& region, const PlayerView& view);

}  // namespace tarvel::player_kit
