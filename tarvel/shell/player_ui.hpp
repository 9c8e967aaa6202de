#pragma once
// The per-frame interface pass of the player: the menu bar and its shortcuts (inside the plug-in's
// "instrument-menus" area; the standalone draws them in its title bar), the guide window, the player
// page with its central area, and the routing of the one action the frame yields: a menu item or a
// shortcut wins over the page, an action chosen in a pass that will be redone waits for the redone
// pass, and what the App must handle is returned.

#include <functional>
#include <optional>

#include "olvan-kit/i18n/language.hpp"
#include "olvan-kit/menu/entry.hpp"
#include "player-kit/view/player_view.hpp"
#include "player-kit/view/working_settings.hpp"
#include "tarvel/player/player.hpp"
#include "tarvel/player/player_actions.hpp"
#include "tarvel/player/player_toolkit.hpp"
#include "tarvel/shell/menu_bar.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::shell {

// The player panels' pieces the shell draws: the instrument area under the status line, and the
// menu bar's page button and Style submenu.
struct PlayerPanels {
    std::function<std::optional<PlayerAction>(ui::Region& area, const player_kit::PlayerView& view,
                                              player_kit::WorkingSettings& working)>
        instrument_area;
    MenuBarPanels menu_bar;
};

// What the page's panels are shown of the player this frame.
[[nodiscard]] player_kit::PlayerView player_view(const Player& player, const olvan::TextCatalog& catalog,
                                                 bool dark_mode);

// The player's catalog in the context's active language (English while none was chosen).
[[nodiscard]] olvan::TextCatalog active_catalog(const ui::Context& context);

// The toolkit facts the player's actions need, answered from a toolkit context; the palette is the
// player's unless the caller installs its own.
class ContextToolkit final : public PlayerToolkit {
public:
    using ThemeInstaller = std::function<void(ui::Context&, bool dark)>;
    ContextToolkit(ui::Context& context, ThemeInstaller install_theme)
        : context_(&context), install_theme_(std::move(install_theme)) {}
    bool pointer_held() const override;
    bool dark_mode() const override;
    void apply_player_theme(bool dark) override;
    void set_language(std::uint8_t language) override;

private:
    ui::Context* context_;
    ThemeInstaller install_theme_;
};

// Removes the shortcut's presses from this pass's input; true when it fired. Undo and redo fire on
// auto-repeats too, so holding the keys keeps stepping; the others fire once per press.
[[nodiscard]] bool consume_menu_shortcut(ui::Context& context, const PlayerAction& action,
                                         const olvan::Shortcut& shortcut);

// Draws the menu bar over the region, then tests the shortcuts; the frame's choice becomes the
// player's pending action.
void show_menu_bar_and_shortcuts(Player& player, ui::Region& region, const PlayerPanels& panels);

// The guide window "zavo-guide", while the player's guide is open.
void show_guide_window(Player& player, ui::Region& root, const olvan::TextCatalog& catalog);

// The interface pass over the page's region. Returns only what the App must handle; everything
// else is applied to the player here.
[[nodiscard]] std::optional<PlayerAction> show_player_ui(Player& player, ui::Region& page, PlayerToolkit& toolkit,
                                                         const PlayerPanels& panels);

}  // namespace tarvel::shell
