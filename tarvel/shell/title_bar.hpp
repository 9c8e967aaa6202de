#pragma once
// The standalone window's own title bar: a 44-point panel whose bare background moves the window
// (and a double click on it maximizes and restores), carrying the product mark, the product's name
// and model label, the menu bar with its shortcuts and the window's buttons.

#include <optional>

#include "olvan-kit/chrome/window_chrome.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "tarvel/player/player.hpp"
#include "tarvel/player/product_identity.hpp"
#include "tarvel/shell/player_ui.hpp"
#include "ui-toolkit/region.hpp"
#include "ui-toolkit/texture_store.hpp"

namespace tarvel::shell {

inline constexpr float title_bar_height = 44.0f;

// The window as the window layer last reported it: maximized (false until told), focused (true
// until told).
[[nodiscard]] bool window_maximized(const ui::Context& context);
[[nodiscard]] bool window_focused(const ui::Context& context);

// Draws the title bar along the top of the root region; true when a window button was clicked.
// Returns the rectangle left below it.
struct TitleBarResult {
    bool control_clicked = false;
    ui::Rect below{};
};
TitleBarResult show_title_bar(ui::Region& root, const olvan::ChromeColors& colours,
                              const olvan::WindowControlLabels& labels, const std::optional<ui::TextureHandle>& mark,
                              const ProductIdentity& identity, Player& player, const PlayerPanels& panels);

}  // namespace tarvel::shell
