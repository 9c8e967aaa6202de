/*
 * Draws the menu bar and the menus that open from it. The titles are laid out from left to right
 * between begin_menu_bar and end_menu_bar, and each opened menu runs its rows inside menu_frame to
 * get the menu's theme. draw_items fetches the rows from menu_items, and draw_submenu calls back
 * into it for nested menus. The action rows all receive the same in.action to report a choice.
 */
#include "tarvel/shell/menu_bar.hpp"

#include <array>
#include <memory>
#include <string_view>

#include "olvan-kit/menu/behavior_bar.hpp"
#include "olvan-kit/menu/behavior_menu.hpp"
#include "olvan-kit/menu/entry.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "player-kit/panel/menu_item/menu_action_item.hpp"
#include "tarvel/shell/detail/menu_items.hpp"

namespace tarvel::shell {
namespace {

constexpr float title_height = 26.0f;
constexpr float title_gap = 1.0f;

// An unset language falls back to English, so the kit's texts are looked up in a real language.
olvan::Language kit_language(const ui::Context& context) {
    const olvan::Language language = olvan::active_language(context);
    return language == olvan::Language::unset ? olvan::Language::en : language;
}

void separator(ui::Region& menu) {
    // The space is taken before the visibility check, so the layout is the same whether or not the
    // line is painted.
    const ui::Rect line = menu.allocate(menu.available_width(), 5.0f);
    if (!menu.visible()) return;
    const olvan::ThemeTokens t = olvan::resolve_ui_theme(menu);
    const float y = line.center().y;
    menu.painter().add_path(std::array{ui::Vec2{line.min.x + 4.0f, y}, ui::Vec2{line.max.x - 4.0f, y}}, false, {},
                            {1.0f, t.border});
}

// The frame every menu's content runs in: the menu's palette as a scoped theme, written into the
// popup's style (keeping square corners where the style has them) with the kit's popup look.
void menu_frame(ui::Region& menu, const std::function<void(ui::Region&)>& rows) {
    const olvan::ThemeTokens tokens = olvan::resolve_ui_theme(menu);
    // Works on a copy, so the theme changes stay inside this menu. The popup look is applied after
    // the tokens and therefore wins wherever both set the same value.
    ui::KitStyle style = *menu.style();
    olvan::apply_theme_tokens_keep_corners(tokens, style);
    olvan::apply_theme_popup_style(style, tokens);
    auto shared = std::make_shared<const ui::KitStyle>(std::move(style));
    ui::Region scoped = menu.child(menu.rect(), "olvan-scoped-theme");
    // The scoped theme and the region's style share one object, so code that resolves the theme,
    // such as separator, agrees with code that reads the style.
    olvan::set_scoped_theme(scoped, {shared, tokens});
    scoped.set_style(shared);
    rows(scoped);
    // The rows were laid out in the scoped child; the popup measures its own region.
    const ui::Vec2 extent = scoped.content_max() - menu.rect().min;
    // A menu without rows has no height and allocates nothing.
    if (extent.y > 0.0f) menu.allocate(extent.x, extent.y);
}

// Declared ahead because draw_items and draw_submenu call each other.
void draw_items(ui::Region& menu, MenuId id, const MenuBarInputs& in);

void draw_submenu(ui::Region& menu, const MenuItem& item, const MenuBarInputs& in) {
    olvan::submenu_button(menu, item.entry, [&](ui::Region& sub) {
        menu_frame(sub, [&](ui::Region& rows) {
            // menu_items has no rows for the style menu; the panels' own callback draws it.
            // Without that callback the submenu stays empty.
            if (item.submenu == MenuId::style) {
                if (in.panels && in.panels->style_menu) {
                    in.panels->style_menu(rows, in.catalog, style_byte(in.player->working.settings), *in.action);
                }
                return;
            }
            draw_items(rows, item.submenu, in);
        });
    });
}

void draw_items(ui::Region& menu, MenuId id, const MenuBarInputs& in) {
    for (const MenuItem& item : menu_items(id, in, kit_language(menu.context()))) {
        switch (item.kind) {
            case MenuItem::Kind::action:
                player_kit::show_menu_action_item(menu, item.entry, item.action, *in.action);
                break;
            case MenuItem::Kind::separator:
                separator(menu);
                break;
            case MenuItem::Kind::submenu:
                draw_submenu(menu, item, in);
                break;
        }
    }
}

}  // namespace

// A style that is set gives its own number; none gives 54.
std::uint8_t style_byte(const player::Settings& settings) {
    return settings.style ? static_cast<std::uint8_t>(*settings.style) : std::uint8_t{54};
}

void show_menu_bar_frame(ui::Region& region, const MenuBarInputs& in) {
    ui::Context& context = region.context();
    // The same id goes to begin_menu_bar, each title's button and end_menu_bar, which ties them
    // together as one bar.
    const ui::WidgetId bar = region.id();
    const olvan::Language language = kit_language(context);
    struct Title {
        std::string_view label;
        MenuId menu;
    };
    const Title titles[] = {
        {olvan::kit_text(language, "menu.file"), MenuId::file},
        {olvan::kit_text(language, "menu.edit"), MenuId::edit},
        {olvan::catalog_text(in.catalog, "session"), MenuId::performance},
        {olvan::catalog_text(in.catalog, "settings"), MenuId::settings},
        {olvan::kit_text(language, "menu.help"), MenuId::help},
    };
    olvan::begin_menu_bar(region, bar);
    float x = region.rect().min.x;
    const float top = region.rect().min.y;
    for (const Title& title : titles) {
        // Widths follow the translated text, so positions are worked out anew in each pass: a
        // first title 40 units wide puts the second at 41.
        const float width = olvan::menu_title_width(region, title.label);
        const ui::Rect rect{{x, top}, {x + width, top + title_height}};
        x += width + title_gap;
        olvan::menu_button(region, rect, title.label, bar, true, [&](ui::Region& menu) {
            menu_frame(menu, [&](ui::Region& rows) { draw_items(rows, title.menu, in); });
        });
    }
    // After the loop x is one gap past the last title, so the page button gets whatever is left up
    // to the bar's right edge.
    if (in.panels && in.panels->page_button) {
        ui::Region row = region.child({{x, top}, {region.rect().max.x, top + title_height}}, "page-button");
        in.panels->page_button(row, in.catalog);
    }
    // Has to run whether or not there is a page button, to match begin_menu_bar.
    olvan::end_menu_bar(region, bar);
}

}  // namespace tarvel::shell
