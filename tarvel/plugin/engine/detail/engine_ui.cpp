// The editor's two engine operations: the first pass's fonts, palette and repaint wiring, and one
// pass of the player's interface inside the editor with what it changed for the host.

#include "player-kit/surface/player_surface.hpp"
#include "plugin-kit/editor/editor_pass.hpp"
#include "tarvel/plugin/engine/engine_binding.hpp"
#include "tarvel/shell/player_ui.hpp"
#include "tarvel/shell/product_panels.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/region.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::plugin {
namespace {

// What the document that getState saves holds besides its level, version and role.
struct DocumentFace {
    std::array<player::Settings, player::document_take_count> takes;
    bool alternate;
    bool follow;
};

bool same_face(const DocumentFace& a, const player::Document& b) {
    return a.alternate == b.alternate && a.follow == b.follow && shell::settings_equal(a.takes[0], b.takes[0]) &&
           shell::settings_equal(a.takes[1], b.takes[1]);
}

// Marks a context that has the player's fonts: an editor reopened over a kept context must not
// install them again, which would bake every face once more.
constexpr const char* fonts_installed_key = "player-fonts-installed";

}  // namespace

void PlayerEngine::set_ui_flags(ui::Context& context, bool first, std::uint8_t theme) {
    if (first) {
        const ui::WidgetId installed = ui::widget_id(fonts_installed_key);
        if (!context.memory().get_temp<bool>(installed).value_or(false)) {
            player_kit::install_player_fonts_and_theme(context);
            context.memory().insert_temp(installed, true);
        }
        // Workers wake the editor through the player's notifier from their own threads. The
        // callback holds only the editor's wake flag, weakly: it may outlive the editor's context,
        // and nothing but a pass may touch that context.
        const std::weak_ptr<std::atomic<bool>> wake = vst::editor_wake_flag(context);
        player_.repaint.install([wake] {
            if (const auto flag = wake.lock()) flag->store(true);
        });
    }
    if (theme != vst::ui_theme_keep) player_.dark_theme = theme == vst::ui_theme_dark;
    player_kit::apply_player_theme(context, player_.dark_theme);
}

vst::UiFrameReport PlayerEngine::run_ui_frame(ui::Region& body) {
    const DocumentFace before{player_.document.takes, player_.document.alternate, player_.document.follow};
    const float old_level = player_.output_level->target_gain();
    shell::poll_player_workers(player_);
    shell::ContextToolkit toolkit(body.context(), player_kit::apply_player_theme);
    static const shell::PlayerPanels panels = shell::product_panels();
    // What only the standalone's App handles (audio restarts, the insert host) has no meaning here.
    (void)shell::show_player_ui(player_, body, toolkit, panels);
    vst::UiFrameReport report;
    report.document_changed = same_face(before, player_.document) ? 0 : 1;
    report.level = player_.document.level;
    report.level_changed = player_.document.level == old_level ? 0 : 1;
    return report;
}

}  // namespace tarvel::plugin
