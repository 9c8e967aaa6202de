/*
 * Keeps a menu bar's titles working as one group: the arrow keys step between titles, and an open
 * menu follows the pointer to another title. The state lives in the context's temporary memory
 * under an id derived from the bar, and is loaded as a copy, changed and stored back.
 * begin_menu_bar must run before the titles are drawn, because it starts the list they register
 * into, and end_menu_bar after them, because it settles a hover switch against that fresh list.
 */
#include "olvan-kit/menu/behavior_bar.hpp"

#include <algorithm>

#include "olvan-kit/memory/kit_memory.hpp"

namespace tarvel::olvan {
namespace {

// Has to build the same id as menu_popup_id, or the bar would look for popups that the title
// buttons do not open.
ui::WidgetId popup_of(ui::WidgetId title) { return title.with("popup"); }

bool lists(const std::vector<MenuRow>& rows, ui::WidgetId id, bool enabled_only) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const MenuRow& r) { return r.id == id && (r.enabled || !enabled_only); });
}

}  // namespace

ui::WidgetId menu_bar_navigation_id(ui::WidgetId bar) { return bar.with(memory_key::menu_bar_navigation); }

MenuBarNavigation load_menu_bar_navigation(const ui::Context& context, ui::WidgetId bar) {
    return context.memory().get_temp<MenuBarNavigation>(menu_bar_navigation_id(bar)).value_or(MenuBarNavigation{});
}

void store_menu_bar_navigation(ui::Context& context, ui::WidgetId bar, MenuBarNavigation navigation) {
    context.memory().insert_temp(menu_bar_navigation_id(bar), std::move(navigation));
}

void focus_and_repaint(ui::Context& context, ui::WidgetId id) {
    context.interaction().request_focus(id);
    context.request_repaint();
}

void begin_menu_bar(const ui::Region& region, ui::WidgetId bar) {
    ui::Context& context = region.context();
    ui::Interaction& in = context.interaction();
    MenuBarNavigation nav = load_menu_bar_navigation(context, bar);
    // A gap in the passes means the bar was not shown, so its old titles no longer count. With a
    // stored pass of 7, frame 8 keeps the list (8 < 8 is false) and frame 9 drops it (8 < 9).
    if (nav.pass + 1 < context.frame_number()) {
        nav.menus.clear();
        nav.restore_menu = {};
    } else {
        ui::WidgetId restore = std::exchange(nav.restore_menu, {});
        if (restore.value != 0 && in.popup_open(popup_of(restore))) focus_and_repaint(context, nav.restore_focus);
    }
    // The previous pass's complete title list serves the keyboard while this pass registers anew.
    context.memory().insert_temp(menu_bar_navigation_id(bar).with("complete"), nav.menus);

    std::optional<ui::Vec2> pointer = in.pointer();
    bool moved = pointer && (!nav.pointer || *nav.pointer != *pointer);
    nav.pointer = pointer;
    nav.switch_state = MenuSwitch::none;
    if (moved && region.enabled() && in.only_pointer_motion()) {
        auto open = std::find_if(nav.menus.begin(), nav.menus.end(),
                                 [&](const MenuRow& r) { return in.popup_open(popup_of(r.id)); });
        // This pass has drawn no titles yet, so hover comes from the last frame. A pointer that
        // jumps onto a title therefore switches the menu on its next motion there.
        auto hovered = std::find_if(nav.menus.begin(), nav.menus.end(),
                                    [&](const MenuRow& r) { return r.enabled && in.hovered_last_frame(r.id); });
        if (open != nav.menus.end() && hovered != nav.menus.end() && open->id != hovered->id) {
            // ImGui 1.86 cannot redo a pass, so the switch always waits until the titles are drawn and
            // happens only if the hovered title is still enabled then.
            static_assert(!ui::Interaction::may_run_another_pass());
            nav.switch_state = MenuSwitch::deferred;
            nav.switch_from = open->id;
            nav.switch_to = hovered->id;
            nav.restore_focus = in.focused().value_or(ui::WidgetId{});
        }
    }

    std::optional<ui::WidgetId> focus = in.focused();
    if (focus && lists(nav.menus, *focus, false)) {
        std::optional<bool> backwards;
        if (consume_menu_key(context, ui::Key::arrow_left)) backwards = true;
        else if (consume_menu_key(context, ui::Key::arrow_right)) backwards = false;
        if (backwards) {
            if (auto target = pick_menu_target(nav.menus, focus, MenuMove::step, *backwards)) {
                // With a menu open, the step carries the open state along: this popup closes and
                // pending_open lets the target's menu_button open its own. With none open, only
                // the focus moves.
                if (in.popup_open(popup_of(*focus))) {
                    in.close_popup(popup_of(*focus));
                    nav.pending_open = *target;
                }
                focus_and_repaint(context, *target);
            }
        }
    }
    // Emptying the list and stamping the pass go together, since register_bar_title refuses titles
    // when the stored pass is not the current frame.
    nav.menus.clear();
    nav.pass = context.frame_number();
    store_menu_bar_navigation(context, bar, std::move(nav));
}

void end_menu_bar(const ui::Region& region, ui::WidgetId bar) {
    ui::Context& context = region.context();
    ui::Interaction& in = context.interaction();
    MenuBarNavigation nav = load_menu_bar_navigation(context, bar);
    // Both conditions are checked here because drawing the titles may have disabled the target or
    // closed the old popup since begin_menu_bar chose them.
    if (nav.switch_state == MenuSwitch::deferred && lists(nav.menus, nav.switch_to, true) &&
        in.popup_open(popup_of(nav.switch_from))) {
        in.close_popup(popup_of(nav.switch_from));
        in.open_popup(popup_of(nav.switch_to));
        focus_and_repaint(context, nav.switch_to);
    }
    nav.switch_state = MenuSwitch::none;
    store_menu_bar_navigation(context, bar, std::move(nav));
}

void menu_bar_keyboard_navigation(const ui::Region& region, const MenuRef& menu, bool backwards) {
    if (menu.bar.value == 0) return;
    ui::Context& context = region.context();
    MenuBarNavigation nav = load_menu_bar_navigation(context, menu.bar);
    auto complete = context.memory().get_temp<std::vector<MenuRow>>(menu_bar_navigation_id(menu.bar).with("complete"));
    // While titles are still registering, nav.menus holds only those drawn so far, and a step
    // through it could wrap too early. The list saved from the previous pass is preferred for that
    // reason.
    const std::vector<MenuRow>& titles = complete && !complete->empty() ? *complete : nav.menus;
    ui::WidgetId current = menu.opener;
    if (menu.is_submenu()) {
        // A step from a submenu starts at the heading its chain hangs from, because the submenu's
        // own opener is not among the bar titles.
        current = context.memory().get_temp<ui::WidgetId>(menu_root_heading_id(menu.parent_menu)).value_or(menu.opener);
    }
    auto target = pick_menu_target(titles, current, MenuMove::step, backwards);
    if (!target) return;
    context.interaction().close_popup(popup_of(current));
    nav.pending_open = *target;
    // titles may refer to nav.menus, so nav can be moved from only after the target is picked.
    store_menu_bar_navigation(context, menu.bar, std::move(nav));
    focus_and_repaint(context, *target);
}

void raise_popup_chain(ui::Context& context, ui::WidgetId popup) {
    ui::Interaction& in = context.interaction();
    std::vector<ui::WidgetId> chain;
    // The search in the chain ends the walk if the parent links ever form a loop.
    for (ui::WidgetId p = popup; p.value != 0 && std::find(chain.begin(), chain.end(), p) == chain.end();
         p = in.popup_parent(p)) {
        chain.push_back(p);
    }
    // Outermost first, so the popup itself ends on top of the menus it hangs from.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        in.open_popup(*it, in.popup_parent(*it));
        in.bring_to_front(*it);
    }
}

std::pair<ui::Response, PopupCommand> menu_popup_button_response(ui::Context& context, const ui::Response& response,
                                                                 ui::WidgetId popup, PopupCommand command) {
    ui::Interaction& in = context.interaction();
    bool open = in.popup_open(popup);
    if (response.keyboard_activated) {
        in.bring_to_front(popup);
        command = PopupCommand::toggle;
    } else if (response.clicked) {
        if (response.primary_clicked || open) in.bring_to_front(popup);
        if (response.primary_clicked) command = PopupCommand::toggle;
    } else if (open) {
        in.bring_to_front(popup);
    }
    return {response, command};
}

}  // namespace tarvel::olvan
