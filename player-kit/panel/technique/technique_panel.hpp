#pragma once
// One column of the bottom band: the four playing techniques of the part (for the drummer natural,
// ghost notes, backbeat, cross-stick) as picture buttons under a "Technique" heading; the choice is
// the settings' hand position. The piano and guitar pick theirs on a key or a plectrum, the bass on
// a four-position pickup switch beside labelled rows.

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "player-kit/panel/shared/panel.hpp"

namespace tarvel::player_kit {

// Choosing a technique other than the current one sets `hand` and writes tag 0.
void show_technique_panel(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                          ActionSlot& slot);

// The catalog keys of a role's four techniques, in button order.
[[nodiscard]] const std::array<std::string_view, 4>& technique_keys(player::PartRole role);

// How the buttons carry their labels: each its own (in one or two lines), or one shared label under
// all four when a label does not fit its button even when broken once.
struct TechniqueLabel {
    std::array<std::string, 2> lines;  // the second empty for one line
    float size = 12.0f;
};
struct TechniqueLabels {
    bool shared = false;
    std::array<TechniqueLabel, 4> own{};
};
// `measure` gives a text's width at a size; `pitch` is the button pitch p.
[[nodiscard]] TechniqueLabels technique_labels(const std::array<std::string_view, 4>& texts, float pitch,
                                               const std::function<float(std::string_view, float)>& measure);

}  // namespace tarvel::player_kit
