#pragma once
// The first column of the bottom band: a rotary selector with three detents, one per mood (each a
// preset of the part's density and effort), a labelled lamp for each, and the style drawer under it
// (in a part scope the host's style instead).

#include <optional>

#include "player-kit/panel/shared/panel.hpp"

namespace tarvel::player_kit {

// Selecting another scene sets scene, density and effort from its preset and writes tag 0.
void show_mood_dial(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                    ActionSlot& slot);

// The dial's working position after a frame's drag: v + (dx − dy) / 20, clamped to 0..2.
[[nodiscard]] float dragged_detent(float value, ui::Vec2 delta);
// The catalog key of a preset's mood byte: 0 "warm", 1 "lilt", 2 "lift".
[[nodiscard]] std::string_view mood_key(std::uint8_t mood);
// Sets the scene and its preset's density and effort; false (nothing changed) for the current one.
bool select_scene(WorkingSettings& working, const player::PartProfile& profile, std::uint8_t scene);

}  // namespace tarvel::player_kit
