/*
 * Runs menu contents under a palette chosen by the caller. show_with_scoped_theme does the
 * scoping, themed_menu_style prepares the style for it, and themed_submenu_button joins the two.
 * Since a submenu's contents run in a scoped region too, a submenu row inside them resolves the
 * same palette and hands it on.
 */
#include "player-kit/panel/drawer/detail/themed_popup.hpp"

#include "olvan-kit/theme/theme.hpp"

namespace tarvel::player_kit {

void show_with_scoped_theme(ui::Region& region, const olvan::ThemeTokens& tokens,
                            std::shared_ptr<const ui::KitStyle> style,
                            const std::function<void(ui::Region&)>& contents) {
    const ui::Vec2 start = region.cursor();
    ui::Region scoped = region.child_with_id({start, region.rect().max}, region.id().with("olvan-scoped-theme"));
    // The style is shared here first, because the next line moves it away.
    scoped.set_style(style);
    olvan::set_scoped_theme(scoped, olvan::KitTheme{std::move(style), tokens});
    contents(scoped);
    const ui::Vec2 extent = scoped.content_max();
    // Contents that laid out nothing leave the outer region's cursor untouched.
    if (extent.x > start.x || extent.y > start.y) (void)region.allocate(extent.x - start.x, extent.y - start.y);
}

ui::KitStyle themed_menu_style(ui::KitStyle style, const olvan::ThemeTokens& tokens) {
    olvan::apply_theme_tokens_keep_corners(tokens, style);  // the opener's corners stay
    olvan::apply_theme_popup_style(style, tokens);
    return style;
}

olvan::MenuButtonResponse themed_submenu_button(ui::Region& region, const olvan::MenuEntry& entry,
                                                const olvan::MenuContents& contents) {
    // Resolved at the row, before the submenu's region exists.
    const olvan::ThemeTokens tokens = olvan::resolve_ui_theme(region);
    return olvan::submenu_button(region, entry, [&](ui::Region& popup) {
        auto style = std::make_shared<const ui::KitStyle>(themed_menu_style(*popup.style(), tokens));
        show_with_scoped_theme(popup, tokens, std::move(style), contents);
    });
}

}  // namespace tarvel::player_kit
