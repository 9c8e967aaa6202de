#pragma once
// The keyboard state of one menu, kept in the toolkit memory under (menu id, "olvan-menu-navigation"):
// the rows registered in the current pass, the width every row is given, and whether keys opened or
// steer the menu. Also the row choice of the arrow keys, Home and End.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/input.hpp"
#include "ui-toolkit/region.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::olvan {

// A registered row (or a bar's title) and whether it can be chosen.
struct MenuRow {
    ui::WidgetId id;
    bool enabled = true;
    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

inline constexpr float menu_min_row_width = 232.0f;

enum class MenuTarget : std::uint8_t { first = 0, last = 1, none = 2 };

struct MenuNavigation {
    std::vector<MenuRow> rows{};
    std::uint64_t pass = 0;
    ui::WidgetId bar_id{};
    float widest_row = 0.0f;
    float width = menu_min_row_width;
    bool keyboard_open = false;
    bool closed_by_keyboard = false;
    MenuTarget pending_target = MenuTarget::none;
};

// Which menu a piece of code is in: the widget that opened it, the menu's id, the popup it was
// opened from (0 for a top-level menu) and its menu bar (0 for none).
struct MenuRef {
    ui::WidgetId opener{};
    ui::WidgetId menu{};
    ui::WidgetId parent_menu{};
    ui::WidgetId bar{};
    bool is_submenu() const { return parent_menu.value != 0; }
};

// The region tag that marks a region (and all nested in it) as inside a menu.
inline constexpr std::string_view menu_tag = "olvan-menu";

ui::WidgetId menu_navigation_id(ui::WidgetId menu);
// The menu's record, or the defaults when it has none.
MenuNavigation load_menu_navigation(const ui::Context& context, ui::WidgetId menu);
std::optional<MenuNavigation> find_menu_navigation(const ui::Context& context, ui::WidgetId menu);
void store_menu_navigation(ui::Context& context, ui::WidgetId menu, MenuNavigation navigation);
// Puts a menu in keyboard mode with a row to focus once its rows exist.
void mark_menu_keyboard_open(ui::Context& context, ui::WidgetId menu, MenuTarget target);
// Adds a row's width to the widest of the current pass (only a record of the current pass).
void report_menu_row_width(ui::Context& context, ui::WidgetId menu, float width);
// Lists a row (or updates its enabled flag) in a record of the current pass.
void register_menu_row_in(ui::Context& context, ui::WidgetId menu, MenuRow row);
// The width the menu's rows get: the remembered width, never below 232.
float menu_min_width(const ui::Context& context, ui::WidgetId menu);
// The id under which a menu's root bar title is recorded.
ui::WidgetId menu_root_heading_id(ui::WidgetId menu);

enum class MenuMove : std::uint8_t { first = 0, last = 1, step = 2 };
// The next enabled row: the first or last, or one step from `current` with wrap-around.
std::optional<ui::WidgetId> pick_menu_target(std::span<const MenuRow> rows, std::optional<ui::WidgetId> current,
                                             MenuMove mode, bool backwards);

// Removes one press of the key without modifiers from this frame's input; true when there was one.
bool consume_menu_key(ui::Context& context, ui::Key key);

}  // namespace tarvel::olvan
