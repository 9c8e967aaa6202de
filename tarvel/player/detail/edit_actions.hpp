#pragma once
// The edits of the performance: the style, the default settings, a new take, the take slots, the
// level and stepping through the edit history.

#include <cstdint>

#include "tarvel/player/player.hpp"

namespace tarvel::shell {

// A built-in style index, or any larger byte for the automatic style.
void choose_style(Player& player, std::uint8_t style);
void reset_settings(Player& player);
// A new take of the whole chart, or of the selected region only.
void request_new_take(Player& player);
void select_take(Player& player, std::uint8_t slot);
// The selected take over the other slot.
void copy_take(Player& player);
void set_level(Player& player);
void step_history(Player& player, bool redo);

}  // namespace tarvel::shell
