#pragma once
// Choosing the playing style: "Follow mood" (the scene's own style) or one of the built-in styles
// from ten genre submenus, the drawer button beside the mood dial that shows the style in force
// and opens that menu, and the logo block at the transport's left end. They only ever write
// "set style" (tag 1) with the style byte into the frame's action slot.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "arranger-core/style/assembly/builtin_style.hpp"
#include "olvan-kit/menu/entry.hpp"
#include "olvan-kit/text/catalog.hpp"
#include "player-kit/panel/shared/panel.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// The style byte of the action and the menus: a built-in index 0..53, or 54 for automatic.
inline constexpr std::uint8_t automatic_style = 54;
[[nodiscard]] std::uint8_t style_byte(const player::Settings& settings);

// The menu's genre rows, in order: the group and the catalog key of its label.
struct StyleGroupRow {
    arranger::GenreGroup group;
    std::string_view key;
};
extern const std::array<StyleGroupRow, 10> style_group_rows;

// The display name of a style registry id in the catalog's language.
[[nodiscard]] std::string_view style_label(const olvan::TextCatalog& catalog, std::string_view style_id);

// The label the drawer shows: the style in force (by the scene for automatic), or "Style" when the
// scene has no preset.
[[nodiscard]] std::string_view style_button_label(const PlayerView& view, const player::Settings& settings);

// One row of a style menu: the style byte it chooses and its menu entry, ticked when in force.
struct StyleMenuRow {
    std::uint8_t style = 0;
    olvan::MenuEntry entry;
};
// "Follow mood", and the rows of one genre group in index order.
[[nodiscard]] StyleMenuRow follow_mood_row(const olvan::TextCatalog& catalog, std::uint8_t current);
[[nodiscard]] std::vector<StyleMenuRow> style_group_rows_of(arranger::GenreGroup group,
                                                            const olvan::TextCatalog& catalog, std::uint8_t current);

// Fills the menu region it is called in (a popup, or a menu of the menu bar).
void show_style_menu(ui::Region& region, const olvan::TextCatalog& catalog, std::uint8_t current, ActionSlot& slot);
// The rows of one genre submenu: its styles in index order.
void show_style_group_menu(ui::Region& region, arranger::GenreGroup group, const olvan::TextCatalog& catalog,
                           std::uint8_t current, ActionSlot& slot);

// The drawer button over `rect`, opening the style menu in a popup below it.
void show_style_button(ui::Region& region, ui::Rect rect, const PlayerView& view, const player::Settings& settings,
                       ActionSlot& slot);

}  // namespace tarvel::player_kit
