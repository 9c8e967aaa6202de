#pragma once
// The logo block at the transport's left end: the printed picture shaded into the role's panel
// colour, the product's name in the role's face, the maker line and the model label between rules.

#include <string>
#include <string_view>

#include "olvan-kit/primitives/atlas.hpp"
#include "player-kit/view/player_view.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// The "Player print" picture: one 768 × 512 cell.
[[nodiscard]] const olvan::IconAtlas& player_print_atlas();

// The role's panel colour at half strength in linear light, the shade's third stop.
[[nodiscard]] ui::Color32 half_strength_linear(ui::Color32 colour);

// The spans beside the model label that carry its rules (each only when longer than 5 points).
struct LogoRuleSpans {
    bool left = false, right = false;
};
[[nodiscard]] LogoRuleSpans logo_rule_spans(float column_left, float column_right);

// The product name as the logo writes it (capitals for the drums) and its studio face by role.
[[nodiscard]] std::string logo_name(const PlayerView& view);
[[nodiscard]] std::string_view logo_name_family(player::PartRole role);

void draw_logo(ui::Region& region, ui::Rect rect, const PlayerView& view);

}  // namespace tarvel::player_kit
