/*
 * Stores what a menu remembers between frames and picks the row a key leads to. Callers work on
 * copies: they load a state, change it and store it back, so of two overlapping edits the later
 * store wins. Row and width reports count only after show_menu_contents has stamped the state with
 * the current frame.
 */
#include "olvan-kit/menu/behavior_state.hpp"

#include <algorithm>
#include <cmath>

#include "olvan-kit/memory/kit_memory.hpp"

namespace tarvel::olvan {

ui::WidgetId menu_navigation_id(ui::WidgetId menu) { return menu.with(memory_key::menu_navigation); }

ui::WidgetId menu_root_heading_id(ui::WidgetId menu) {
    return menu_navigation_id(menu).with(memory_key::menu_root_heading);
}

std::optional<MenuNavigation> find_menu_navigation(const ui::Context& context, ui::WidgetId menu) {
    return context.memory().get_temp<MenuNavigation>(menu_navigation_id(menu));
}

MenuNavigation load_menu_navigation(const ui::Context& context, ui::WidgetId menu) {
    return find_menu_navigation(context, menu).value_or(MenuNavigation{});
}

void store_menu_navigation(ui::Context& context, ui::WidgetId menu, MenuNavigation navigation) {
    context.memory().insert_temp(menu_navigation_id(menu), std::move(navigation));
}

void mark_menu_keyboard_open(ui::Context& context, ui::WidgetId menu, MenuTarget target) {
    MenuNavigation nav = load_menu_navigation(context, menu);
    nav.keyboard_open = true;
    nav.closed_by_keyboard = false;
    nav.pending_target = target;
    store_menu_navigation(context, menu, std::move(nav));
}

void report_menu_row_width(ui::Context& context, ui::WidgetId menu, float width) {
    auto nav = find_menu_navigation(context, menu);
    // An infinite width would win the max below and stretch the whole menu, so only finite ones
    // are taken.
    if (!nav || nav->pass != context.frame_number() || !std::isfinite(width)) return;
    nav->widest_row = std::max(nav->widest_row, width);
    store_menu_navigation(context, menu, std::move(*nav));
}

void register_menu_row_in(ui::Context& context, ui::WidgetId menu, MenuRow row) {
    auto nav = find_menu_navigation(context, menu);
    if (!nav || nav->pass != context.frame_number()) return;
    // A repeated id keeps its place, so the stepping order stays the order of first drawing.
    auto it = std::find_if(nav->rows.begin(), nav->rows.end(), [&](const MenuRow& r) { return r.id == row.id; });
    if (it != nav->rows.end()) it->enabled = row.enabled;
    else nav->rows.push_back(row);
    store_menu_navigation(context, menu, std::move(*nav));
}

float menu_min_width(const ui::Context& context, ui::WidgetId menu) {
    auto nav = find_menu_navigation(context, menu);
    return nav ? std::max(nav->width, menu_min_row_width) : menu_min_row_width;
}

// Returns nothing only when no row is enabled. With a on, b off, c on and d off the list is a, c:
// forwards from c wraps to a, and backwards from a wraps to c. A current row that is missing or
// disabled, such as b, makes the step start at an end: a when going forwards, c when going
// backwards.
std::optional<ui::WidgetId> pick_menu_target(std::span<const MenuRow> rows, std::optional<ui::WidgetId> current,
                                             MenuMove mode, bool backwards) {
    std::vector<ui::WidgetId> enabled;
    for (const MenuRow& r : rows) {
        if (r.enabled) enabled.push_back(r.id);
    }
    if (enabled.empty()) return std::nullopt;
    if (mode == MenuMove::first) return enabled.front();
    if (mode != MenuMove::step) return enabled.back();
    auto it = current ? std::find(enabled.begin(), enabled.end(), *current) : enabled.end();
    if (it == enabled.end()) return backwards ? enabled.back() : enabled.front();
    if (backwards) return it == enabled.begin() ? enabled.back() : *(it - 1);
    return it + 1 == enabled.end() ? enabled.front() : *(it + 1);
}

// A press with Ctrl held stays unconsumed, as the menu tests check, so later widgets can still use
// it.
bool consume_menu_key(ui::Context& context, ui::Key key) { return context.interaction().consume_key(key); }

}  // namespace tarvel::olvan
