#pragma once
// What every panel of the player page is handed and how it answers. The performance view lends one
// action slot per frame, holding "no action"; a panel that wants something done overwrites it (the
// last write of the frame wins) and may edit the working settings in place before writing a live
// edit. A panel draws only inside its rectangle and keeps its between-frame values in the
// toolkit's memory under ids derived from its region.

#include <optional>

#include "player-kit/view/player_action.hpp"
#include "player-kit/view/player_view.hpp"
#include "player-kit/view/working_settings.hpp"
#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// The frame's one action; empty is "no action" (tag 28).
using ActionSlot = std::optional<PlayerAction>;

// The operation of a panel: (UI region, rectangle, view, working settings, action slot).
using PanelOperation = void (*)(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                                ActionSlot& slot);

// The chords editor takes its pane as its whole region, without a rectangle of its own.
using PaneOperation = void (*)(ui::Region& pane, const PlayerView& view, WorkingSettings& working, ActionSlot& slot);

// The status strip of the plug-in build only reads the view.
using StripOperation = void (*)(ui::Region& region, ui::Rect rect, const PlayerView& view);

}  // namespace tarvel::player_kit
