#pragma once
// Two read-outs of the performance. The display panel fills the chords editor's body: the prepared
// score one page of sixteen beats at a time, on which the user drags out the beats the next take
// replaces (or, in a part scope, clicks where the host's playhead should go); it shows the lead
// sheet or the individual notes. The status strip is the plug-in build's bottom bar: a lamp, the
// status, the instrument and the bar being played.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "player-kit/panel/shared/panel.hpp"

namespace tarvel::player_kit {

// Draws the score in `rect`; may write tag 9 (own performance) or tag 8 (part scope).
void show_display_panel(ui::Region& region, ui::Rect rect, const PlayerView& view,
                        const std::shared_ptr<const player::PreparedScore>& score,
                        std::optional<player::Beats> selection, ActionSlot& slot);

// Draws the strip; writes nothing.
void show_status_strip(ui::Region& region, ui::Rect rect, const PlayerView& view);

// The strip's three columns: the status, the instrument, and the position (the part's status text
// in a part scope, "Preparing" without a score).
[[nodiscard]] std::array<std::string, 3> status_strip_texts(const PlayerView& view);

// The strip's lamp and status colour: red for "invalid", "failed" and "device", orange while busy,
// else green.
[[nodiscard]] ui::Color32 status_lamp_colour(std::string_view status_key, bool busy);

}  // namespace tarvel::player_kit
