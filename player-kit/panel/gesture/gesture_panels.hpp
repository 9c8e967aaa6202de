#pragma once
// Two columns of the bottom band. The gesture pad is a two-dimensional touch pad: left to right the
// density ("Space" .. "Busy"), bottom to top the effort ("Gentle" .. "Strong"). The phrasing panel
// holds two sliders: the shaping balance (for the drums shells against cymbals) and the ring (tight
// against long hats). Titles and row labels follow the part role.

#include <array>
#include <string_view>

#include "player-kit/panel/shared/panel.hpp"

namespace tarvel::player_kit {

// Both write tag 0 when a value changed.
void show_gesture_panel(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                        ActionSlot& slot);
void show_phrasing_panel(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                         ActionSlot& slot);

// The catalog keys of a role: pad title, phrasing title, then row 0 left/right and row 1 left/right.
struct PhrasingKeys {
    std::string_view pad_title, phrasing_title;
    std::array<std::string_view, 4> rows;
};
[[nodiscard]] const PhrasingKeys& phrasing_keys(player::PartRole role);

// The pad's geometry in its content area: the pad rectangle and the puck's radius G.
struct GesturePad {
    ui::Rect content;
    ui::Rect pad;
    float puck = 0.0f;
    bool compact = false;
    ui::Rect travel() const {  // where the puck's centre may go
        float g = puck + 1.5f;
        return {{pad.min.x + g, pad.min.y + g}, {pad.max.x - g, pad.max.y - g}};
    }
};
// `widest_label` is the width of the widest side label at the pad's label size.
[[nodiscard]] GesturePad gesture_pad(ui::Rect rect, float widest_label);
// Density and effort under a point of the pad (clamped to 0..1).
[[nodiscard]] std::array<float, 2> pad_values_at(const GesturePad& pad, ui::Vec2 point);

// The arrow-key step: 0.01 with Shift, else 0.05.
[[nodiscard]] float arrow_step(bool shift);

}  // namespace tarvel::player_kit
