/*
 * Opens, shows and drives drop-down menus and their submenus. menu_button and submenu_button read
 * the input on an opener, record in the menu's stored navigation how it was opened, and then show
 * the popup, whose contents run through show_menu_contents. There the rows register themselves
 * while they are drawn, and afterwards the keys are matched against that list. Since a submenu
 * draws inside its parent's rows, the innermost menu sees a key first and consumes it. A request
 * that cannot be met yet, such as focusing a first row, waits in the stored state for a later
 * pass.
 */
#include "olvan-kit/menu/behavior_menu.hpp"

#include <algorithm>
#include <cmath>

#include "olvan-kit/menu/behavior_bar.hpp"
#include "olvan-kit/theme/colors.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::olvan {
namespace {

const ui::FontChoice title_font{13.0f, ui::FontFamily::proportional()};

void open_menu_popup(ui::Interaction& in, const MenuRef& menu) {
    if (menu.is_submenu()) {
        // One submenu of a menu is open at a time.
        for (ui::WidgetId other : std::vector<ui::WidgetId>(in.popup_order())) {
            if (other != menu.menu && in.popup_parent(other) == menu.parent_menu) in.close_popup(other);
        }
    }
    in.open_popup(menu.menu, menu.parent_menu);
}

void show_menu_popup(ui::Region& region, const MenuRef& menu, const ui::PopupAnchor& anchor,
                     const MenuContents& contents) {
    ui::Context& context = region.context();
    ui::show_anchored_popup(region, menu.menu, anchor, menu_min_width(context, menu.menu), menu.opener,
                            [&](ui::Region& popup) { show_menu_contents(popup, menu, contents); });
}

void register_bar_title(ui::Context& context, ui::WidgetId bar, MenuRow title) {
    MenuBarNavigation nav = load_menu_bar_navigation(context, bar);
    if (nav.pass != context.frame_number()) return;
    auto it = std::find_if(nav.menus.begin(), nav.menus.end(), [&](const MenuRow& r) { return r.id == title.id; });
    // A title drawn twice in a pass keeps its place in the order, and the later enabled state
    // wins.
    if (it != nav.menus.end()) it->enabled = title.enabled;
    else nav.menus.push_back(title);
    store_menu_bar_navigation(context, bar, std::move(nav));
}

}  // namespace

ui::WidgetId menu_popup_id(ui::WidgetId opener) { return opener.with("popup"); }

// Returns first also when no key was taken, so callers must look at moved before they use the
// target. Inside a menu only Right opens a submenu; Up and Down are left for the enclosing menu's
// own row stepping.
MenuTarget take_menu_arrow_keys(const ui::Region& region, const ui::Response& response, bool in_menu, bool& moved) {
    ui::Context& context = region.context();
    if (!response.enabled || context.interaction().focused() != response.id) return MenuTarget::first;
    if (!in_menu) {
        if (consume_menu_key(context, ui::Key::arrow_up)) {
            moved = true;
            return MenuTarget::last;
        }
        if (consume_menu_key(context, ui::Key::arrow_down)) moved = true;
    } else if (consume_menu_key(context, ui::Key::arrow_right)) {
        moved = true;
    }
    return MenuTarget::first;
}

void focus_menu_item(const ui::Region& region, const ui::Response& response, const MenuRef& menu, bool moved) {
    if (!moved) return;
    ui::Context& context = region.context();
    focus_and_repaint(context, response.id);
    open_menu_popup(context.interaction(), menu);
}

// Also closes a top-level menu on Escape. The closed_by_keyboard mark is what lets submenu_button
// keep the submenu shut while the pointer rests on its row.
void leave_submenu(const ui::Region& region, const MenuRef& menu) {
    ui::Context& context = region.context();
    context.interaction().close_popup(menu.menu);
    MenuNavigation nav = load_menu_navigation(context, menu.menu);
    nav.keyboard_open = false;
    nav.closed_by_keyboard = true;
    store_menu_navigation(context, menu.menu, std::move(nav));
    focus_and_repaint(context, menu.opener);
}

void sync_menu_navigation(const ui::Region& region, const MenuRef& submenu, bool activated_by_keyboard, bool was_open) {
    ui::Context& context = region.context();
    auto nav = find_menu_navigation(context, submenu.menu);
    if (nav && nav->keyboard_open && !nav->closed_by_keyboard && !(activated_by_keyboard && was_open)) {
        open_menu_popup(context.interaction(), submenu);
    }
}

void show_menu_contents(ui::Region& region, const MenuRef& menu, const MenuContents& rows) {
    ui::Context& context = region.context();
    ui::Interaction& in = context.interaction();
    MenuNavigation start = load_menu_navigation(context, menu.menu);
    float width = std::max(start.width, menu_min_row_width);
    MenuTarget pending = start.pending_target;
    // The reset comes before the rows run because they are accepted only into a state stamped with
    // this frame. The old width is carried over for menu_min_width and the comparison below, and
    // the pending target lives on only in the local copy.
    store_menu_navigation(context, menu.menu,
                          {.rows = {},
                           .pass = context.frame_number(),
                           .bar_id = menu.bar,
                           .widest_row = 0.0f,
                           .width = start.width,
                           .keyboard_open = start.keyboard_open && !in.pointer_moved(),
                           .closed_by_keyboard = false,
                           .pending_target = MenuTarget::none});
    ui::WidgetId root = menu.opener;
    // A submenu inherits the heading its parent stored. The result has to be in memory before the
    // rows run, since a deeper submenu reads it from here: every level below File resolves to the
    // File title.
    if (menu.is_submenu())
        root = context.memory().get_temp<ui::WidgetId>(menu_root_heading_id(menu.parent_menu)).value_or(menu.opener);
    context.memory().insert_temp(menu_root_heading_id(menu.menu), root);

    // Rows find their menu through this tag; if it were set after them, nothing would register or
    // report a width.
    region.set_tag(std::string(menu_tag), menu);
    rows(region);

    MenuNavigation nav = load_menu_navigation(context, menu.menu);
    float measured = std::max(nav.widest_row, menu_min_row_width);
    // A difference of up to half a unit is ignored, which keeps tiny changes from causing
    // repaints. From a stored 232, a row needing 260 differs by 28 and the width becomes 260;
    // 260.5 against 260 changes nothing. While the region is still invisible the pass is discarded
    // instead, so the uneven rows are not shown.
    if (std::abs(measured - width) > 0.5f) {
        nav.width = measured;
        store_menu_navigation(context, menu.menu, nav);
        if (!region.visible()) context.request_discard("align menu row widths");
        else context.request_repaint();
    }

    if (!region.visible() || in.will_discard()) {
        // A skipped keyboard step keeps the row a key asked for until the menu is on screen.
        if (pending != MenuTarget::none) {
            nav.pending_target = pending;
            store_menu_navigation(context, menu.menu, std::move(nav));
        }
        return;
    }
    if (consume_menu_key(context, ui::Key::escape)) {
        leave_submenu(region, menu);
        return;
    }
    nav = load_menu_navigation(context, menu.menu);
    std::optional<ui::WidgetId> focus = in.focused();
    auto is_row = [&](ui::WidgetId id) {
        return std::any_of(nav.rows.begin(), nav.rows.end(), [&](const MenuRow& r) { return r.id == id; });
    };
    // Focus elsewhere, for example on a row of an open submenu, means the keys are not for this
    // menu.
    if (focus && *focus != menu.opener && !is_row(*focus)) return;
    // The opener is not one of the rows, so a step from it starts at an end: Down takes the first
    // enabled row, Up the last.
    if (focus == menu.opener) focus.reset();

    MenuMove mode;
    bool backwards = false;
    bool from_pending = pending != MenuTarget::none;
    if (from_pending) {
        // The cast carries the number across, so first and last must have equal values in
        // MenuTarget and MenuMove.
        mode = static_cast<MenuMove>(pending);
    } else if (consume_menu_key(context, ui::Key::home)) {
        mode = MenuMove::first;
    } else if (consume_menu_key(context, ui::Key::end)) {
        mode = MenuMove::last;
    } else if (consume_menu_key(context, ui::Key::arrow_up)) {
        mode = MenuMove::step;
        backwards = true;
    } else if (consume_menu_key(context, ui::Key::arrow_down)) {
        mode = MenuMove::step;
    } else if (consume_menu_key(context, ui::Key::arrow_left)) {
        in.cancel_focus_move();
        if (menu.is_submenu()) leave_submenu(region, menu);
        else menu_bar_keyboard_navigation(region, menu, true);
        return;
    } else if (consume_menu_key(context, ui::Key::arrow_right)) {
        in.cancel_focus_move();
        // A focused submenu row has already consumed Right while it was drawn, so a press that
        // gets this far steps to the next bar title.
        menu_bar_keyboard_navigation(region, menu, false);
        return;
    } else {
        return;
    }
    in.cancel_focus_move();
    if (auto target = pick_menu_target(nav.rows, focus, mode, backwards)) {
        focus_and_repaint(context, *target);
    } else if (from_pending) {
        nav.pending_target = pending;  // the rows may not be registered yet
    }
    nav.keyboard_open = true;
    store_menu_navigation(context, menu.menu, std::move(nav));
}

float menu_title_width(const ui::Region& region, std::string_view label) {
    // The label is drawn centred, so the 20 leaves 10 on each side: a label 30 wide gives a title
    // of 50.
    return region.painter().measure_text(title_font, label).x + 20.0f;
}

MenuButtonResponse menu_button(ui::Region& region, ui::Rect rect, std::string_view label, ui::WidgetId bar,
                               bool enabled, const MenuContents& contents) {
    ui::Context& context = region.context();
    ui::Interaction& in = context.interaction();
    ui::WidgetId id = region.id().with(label);
    MenuRef menu{.opener = id, .menu = menu_popup_id(id), .parent_menu = {}, .bar = bar};
    // Read before any input is handled, since the keyboard mark and the focus ring below depend on
    // the state before this pass changed it.
    bool was_open = in.popup_open(menu.menu);
    ui::Response r = region.interact(
        rect, id, enabled ? ui::Sense{.click = true, .focusable = true, .own_focus_look = true} : ui::Sense::hover());
    r.enabled = r.enabled && enabled;
    bool activated_by_keyboard = r.keyboard_activated && !r.primary_clicked;
    if (bar.value != 0) register_bar_title(context, bar, {id, enabled});
    if (!enabled) in.close_popup(menu.menu);

    ThemeTokens t = resolve_ui_theme(region);
    if (region.visible()) {
        ui::Painter p = region.painter();
        if (enabled && (was_open || r.hovered)) p.rect(rect, 4.0f, t.accent_tint, {});
        ui::Vec2 s = p.measure_text(title_font, label);
        p.text({rect.center().x - s.x * 0.5f, rect.center().y - s.y * 0.5f}, title_font, label,
               enabled ? t.text : scale_color(t.text_weak, 0.5f));
    }
    context.interaction().publish({.role = ui::AccessRole::button, .label = std::string(label)}, r);

    bool moved = false;
    MenuTarget target = take_menu_arrow_keys(region, r, false, moved);
    bool pending = false;
    if (bar.value != 0) {
        MenuBarNavigation nav = load_menu_bar_navigation(context, bar);
        // Clearing the request before acting on it makes it open one menu once. Treating it as
        // moved also skips the toggle below, which could close a popup that is already open.
        if (nav.pending_open == id) {
            nav.pending_open = {};
            store_menu_bar_navigation(context, bar, std::move(nav));
            pending = moved = true;
            target = MenuTarget::first;
        }
    }
    // Must come before show_menu_popup, because the contents take the pending target from this
    // state while they are drawn.
    if (moved || pending || (activated_by_keyboard && !was_open)) mark_menu_keyboard_open(context, menu.menu, target);
    if (enabled && !moved) {
        auto [response, command] = menu_popup_button_response(context, r, menu.menu, PopupCommand::none);
        if (command == PopupCommand::toggle) in.toggle_popup(menu.menu);
    }
    focus_menu_item(region, r, menu, moved);
    show_menu_popup(region, menu, {.opener = rect}, contents);
    // Asked again, because Escape or an arrow key may have closed the menu while its contents ran.
    bool open = in.popup_open(menu.menu);
    if (!open) paint_menu_focus_ring(region, r, t, was_open);
    return {r, open};
}

MenuButtonResponse submenu_button(ui::Region& region, const MenuEntry& entry, const MenuContents& contents) {
    ui::Context& context = region.context();
    ui::Interaction& in = context.interaction();
    const MenuRef* parent = region.find_tag<MenuRef>(menu_tag);
    ui::WidgetId id = region.id().with(entry.label);
    MenuRef menu{.opener = id,
                 .menu = menu_popup_id(id),
                 .parent_menu = parent ? parent->menu : region.layer(),
                 .bar = parent ? parent->bar : ui::WidgetId{}};
    bool was_open = in.popup_open(menu.menu);
    ui::Response r = draw_menu_row(region, entry);
    if (region.visible()) {
        ThemeTokens t = resolve_ui_theme(region);
        ui::Painter p = region.painter();
        draw_icon(Icon::ChevronRight, p,
                  {{r.rect.max.x - 22.0f, r.rect.center().y - 7.0f}, {r.rect.max.x - 8.0f, r.rect.center().y + 7.0f}},
                  region.enabled() ? t.text_weak : scale_color(t.text_weak, 0.5f));
    }
    bool activated_by_keyboard = r.keyboard_activated && !r.primary_clicked;
    bool moved = false;
    MenuTarget target = take_menu_arrow_keys(region, r, true, moved);
    // Marking first clears closed_by_keyboard, so the state loaded next does not hold back a
    // submenu that a key has just opened.
    if (moved || (activated_by_keyboard && !was_open)) mark_menu_keyboard_open(context, menu.menu, target);
    auto nav = find_menu_navigation(context, menu.menu);
    bool held_back = nav && nav->closed_by_keyboard && !in.pointer_moved() && !r.clicked && !moved;
    // Hover opens the submenu only while the pointer moves, so a pointer resting on the row does
    // not interfere with keyboard use.
    if (r.enabled && !held_back && (r.clicked || (r.hovered && in.pointer_moved()))) open_menu_popup(in, menu);
    if (activated_by_keyboard && !was_open) moved = true;
    focus_menu_item(region, r, menu, moved);
    if (held_back) in.close_popup(menu.menu);
    if (in.popup_open(menu.menu) && in.in_sizing_pass(menu.menu))
        context.request_discard("measure the newly hovered menu");
    show_menu_popup(
        region, menu,
        {.opener = r.rect, .side = ui::PopupAnchor::Side::right, .offset = -region.style()->spacing.menu_margin.top},
        contents);
    // Runs after the contents, so a leave_submenu in the same pass has already cleared
    // keyboard_open and the submenu is not opened again.
    sync_menu_navigation(region, menu, activated_by_keyboard, was_open);
    return {r, in.popup_open(menu.menu)};
}

}  // namespace tarvel::olvan
