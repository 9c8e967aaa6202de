#pragma once
// Popups and submenus are drawn in layers of their own, so the palette the opener resolved would
// be lost inside them. The player's menus carry it along: the contents run in a region tagged with
// the opener's palette, and a submenu's style is the opener's palette applied to a copy of its own.

#include <functional>
#include <memory>

#include "olvan-kit/menu/behavior_menu.hpp"
#include "olvan-kit/menu/entry.hpp"
#include "olvan-kit/theme/tokens.hpp"
#include "ui-toolkit/region.hpp"
#include "ui-toolkit/style.hpp"

namespace tarvel::player_kit {

// Runs `contents` in a child of `region` (same area, a fresh id) whose scoped palette is `tokens`
// with `style`, then advances `region` past what the contents laid out. The scope ends with it.
void show_with_scoped_theme(ui::Region& region, const olvan::ThemeTokens& tokens,
                            std::shared_ptr<const ui::KitStyle> style,
                            const std::function<void(ui::Region&)>& contents);

// A submenu's style on the opener's palette: the tokens applied to a copy, then the popup look.
[[nodiscard]] ui::KitStyle themed_menu_style(ui::KitStyle style, const olvan::ThemeTokens& tokens);

// A submenu row whose submenu keeps the palette resolved at the row.
olvan::MenuButtonResponse themed_submenu_button(ui::Region& region, const olvan::MenuEntry& entry,
                                                const olvan::MenuContents& contents);

}  // namespace tarvel::player_kit
