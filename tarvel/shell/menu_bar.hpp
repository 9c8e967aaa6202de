#pragma once
// The menu bar both deliverables draw: File, Edit, Performance, Settings and Help, and the page
// button at the end. Every row, when chosen, writes one PlayerAction into the frame's action slot;
// the bar itself changes nothing in the player. What is enabled, checked or shown is read afresh
// every pass from the values the bar's host hands over.

#include <cstdint>
#include <functional>
#include <optional>

#include "olvan-kit/i18n/language.hpp"
#include "player-kit/view/player_action.hpp"
#include "tarvel/player/player.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::shell {

// The player panels' pieces the bar shows: the page toggle at its end and the Style submenu's rows.
// Each writes its choice into the slot it is given.
struct MenuBarPanels {
    std::function<void(ui::Region& row, const olvan::TextCatalog& catalog)> page_button;
    std::function<void(ui::Region& menu, const olvan::TextCatalog& catalog, std::uint8_t style,
                       std::optional<PlayerAction>& slot)>
        style_menu;
};

// What the bar's host hands over every frame; the bar writes only `action`.
struct MenuBarInputs {
    const Player* player = nullptr;
    olvan::TextCatalog catalog;  // set to the active language
    std::optional<PlayerAction>* action = nullptr;
    bool files_enabled = false;
    bool undo_enabled = false;
    bool redo_enabled = false;
    RegionSelection region;
    std::uint16_t last_two_first = 0;  // the last two beats: (beats − 2, beats), or (0, beats)
    std::uint16_t beat_count = 0;
    const MenuBarPanels* panels = nullptr;
};

// Draws the bar over the whole region (titles left to right, 26 points high); at most one action is
// left in the slot.
void show_menu_bar_frame(ui::Region& region, const MenuBarInputs& inputs);

// The Style byte of settings: the built-in style index, or 54 for the automatic style.
[[nodiscard]] std::uint8_t style_byte(const player::Settings& settings);

}  // namespace tarvel::shell
