#pragma once
// The plug-in's engine: the standalone's whole application state, the player, in plug-in mode,
// reached by the VST3 objects through the five engine operations. `construct_engine` is the
// instance constructor the module's factory stores.

#include <chrono>
#include <optional>

#include "plugin-kit/engine/plugin_engine.hpp"
#include "tarvel/player/player.hpp"

namespace tarvel::plugin {

// How long set-up, save and load wait for the session worker's outcome.
inline constexpr std::chrono::milliseconds settle_timeout{20'000};

// The player behind the engine operations. The editor's two operations are built with the editor.
class PlayerEngine final : public vst::PluginEngine {
public:
    explicit PlayerEngine(shell::Player player, std::chrono::milliseconds settle = settle_timeout)
        : player_(std::move(player)), settle_(settle) {}

    std::optional<player::RenderEngine> create_renderer(std::uint32_t sample_rate) override;
    std::optional<std::string> save_state() override;
    bool load_state(std::span<const std::uint8_t> bytes) override;
    void set_ui_flags(ui::Context& context, bool first, std::uint8_t theme) override;
    vst::UiFrameReport run_ui_frame(ui::Region& body) override;

    shell::Player& player() { return player_; }

private:
    shell::Player player_;
    std::chrono::milliseconds settle_;
};

// Waits for the worker only while an edit is in flight, applies its outcome, then true when the
// current score is the one of the last edit.
[[nodiscard]] bool session_settled(shell::Player& player, std::chrono::milliseconds timeout = settle_timeout);

// A new player in plug-in mode over the given sessions, bound for a new plug-in object; nothing when
// its session cannot start. `settle` bounds each wait for the worker.
[[nodiscard]] std::optional<vst::EngineBinding> construct_engine(const shell::SessionStarter& start_session,
                                                                 std::chrono::milliseconds settle = settle_timeout);
// The same over the product's sessions: the factory's instance constructor.
[[nodiscard]] std::optional<vst::EngineBinding> construct_engine();

}  // namespace tarvel::plugin
