#pragma once
// The standalone program's application object: the window layer builds it once through its creator
// and then calls it every frame. It owns the Player, the drums part's audio output, the product
// mark texture and the identity, and the place of an insert host for a hosted VST3 instrument,
// which nothing creates yet. Each frame runs a logic pass (output and workers) and a UI pass (title
// bar, player page, the actions that come back).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "device-core/library/output_device.hpp"
#include "player-core/output/instrument_output.hpp"
#include "player-kit/surface/player_surface.hpp"
#include "sync-core/notify/repaint_notifier.hpp"
#include "tarvel/player/player.hpp"
#include "tarvel/player/product_identity.hpp"
#include "tarvel/player/session_link.hpp"
#include "tarvel/shell/player_ui.hpp"
#include "tarvel/shell/product_panels.hpp"
#include "tarvel/window/client/window_client.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/region.hpp"

union SDL_Event;

namespace tarvel::shell {

// What a hosted insert needs of the App; the branches that call it exist, nothing creates one.
class InsertHost {
public:
    virtual ~InsertHost() = default;
    // The output is being replaced: the insert must be prepared again for the next engine.
    virtual void output_replaced() = 0;
    // Restores or removes the insert the player handed over.
    virtual void take_handover(InsertHandover handover, player::InstrumentOutput* output) = 0;
    // The per-frame report that becomes the player's insert notice.
    virtual InsertNotice status(player::InstrumentOutput* output, double frame_time) = 0;
    // InsertRoute, InsertCommand and the insert variants of Save and ExportWav.
    virtual void apply(const PlayerAction& action, player::InstrumentOutput* output) = 0;
    virtual void show_editor_viewport(ui::Region& root) = 0;
    // An event the window layer had for another window than the main one: the editor viewport's
    // input, focus and close. True when it was the viewport's.
    virtual bool handle_viewport_event(const SDL_Event& event) = 0;
};

// The platform and the player panels the App is built with: the product's unless a test sets its own.
struct AppServices {
    SessionStarter start_session;
    // The audio system the output opens its device on (ALSA in the product).
    std::function<std::shared_ptr<device::AudioHost>()> audio_host;
    player::OutputTimings output_timings{};
    // The player's language, fonts and dark palette, installed once on the context.
    std::function<void(ui::Context&)> install_fonts_and_theme = player_kit::install_player_fonts_and_theme;
    ContextToolkit::ThemeInstaller install_theme = player_kit::apply_player_theme;
    PlayerPanels panels = product_panels();
    FileJobServices file_services;
};

struct App {
    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    // The player first (its workers stopped and a running file job joined), then the insert host,
    // then the output, then the product mark.
    ~App();

    std::unique_ptr<InsertHost> insert_host;        // absent: nothing creates one yet
    std::optional<ui::TextureHandle> shell_assets;  // the product mark made from the window icon
    std::optional<Player> player;                   // built in the standalone's mode
    std::optional<player::InstrumentOutput> output;
    ProductIdentity identity;

    AppServices services;
    sync::RepaintNotifier repaint;
};

// Installs fonts and palette, the repaint callback, builds the player (its error is the creator's),
// the product mark, then starts the audio output.
[[nodiscard]] std::expected<std::unique_ptr<App>, std::string> create_app(ui::Context& context,
                                                                          ProductIdentity identity,
                                                                          std::span<const std::uint8_t> icon_png,
                                                                          AppServices services);

// Stops the current output (if any) and starts a new one for the drums part; a failure leaves none
// and marks the device failed.
void restart_instrument_output(App& app);

// The logic pass: polls the output (a failure ends it and marks the device failed), the player's
// workers, and the insert host when there is one.
void run_app_logic(App& app, ui::Context& context);

// The UI pass: title bar, player page, the App's own actions, the resize edges.
void draw_app_ui(App& app, ui::Region& root);

// Another window's event: the insert host's editor viewport takes it when there is one.
bool handle_app_other_window_event(App& app, const SDL_Event& event);

// The window's clear colour: red, green, blue 12 at opacity 180/255, premultiplied.
[[nodiscard]] window::ClearColour app_clear_colour();

// The App as the window layer's client: the logic and UI passes, the clear colour, the autosave
// interval and the other windows' events.
[[nodiscard]] std::unique_ptr<window::WindowClient> app_window_client(std::unique_ptr<App> app);

// The creator of that client, for the program.
[[nodiscard]] window::ClientCreator app_creator(ProductIdentity identity, std::span<const std::uint8_t> icon_png,
                                                AppServices services);

}  // namespace tarvel::shell
