#pragma once
// The colours, face and cap material the studio painters of the player panels use, chosen by the
// view's part role, and the translated name of that role.

#include <string_view>

#include "olvan-studio-kit/surfaces/materials.hpp"
#include "player-kit/view/player_view.hpp"
#include "ui-toolkit/geometry.hpp"

namespace tarvel::player_kit {

struct PanelLook {
    std::string_view label_family;  // a studio font family
    ui::Color32 panel;              // the band behind the bottom panels, the sound panel's nameplate
    ui::Color32 ink;                // scales and tick marks of dials and faders
    ui::Color32 indicator;          // the fader's centre line, the mood dial's cap pointer
    ui::Color32 light;              // dial pointers, lit ticks and fader lamps: the product's accent
    olvan::RackMaterial cap = 0;    // the knob caps' material

    bool operator==(const PanelLook&) const = default;
};

// The look of the view's role, built afresh each frame.
[[nodiscard]] PanelLook panel_look(const PlayerView& view);

// The view's role named in its catalog's language ("Acoustic drums" for the drums in English).
[[nodiscard]] std::string_view role_label(const PlayerView& view);

// The accent bytes as an opaque colour.
[[nodiscard]] constexpr ui::Color32 accent_colour(const PlayerView& view) {
    return {view.accent.red, view.accent.green, view.accent.blue, 255};
}

}  // namespace tarvel::player_kit
