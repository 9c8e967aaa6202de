/*
 * Joins the player, its audio output and an optional insert host into one window client.
 * create_app builds the player and then starts the output; after that the window's calls reach
 * run_app_logic, which takes in what the workers have produced, and draw_app_ui, which shows it
 * and carries out the action the user chose. Once the App is created, the player's device_failed
 * flag mirrors whether app.output is empty; restart_instrument_output and mark_device_failed keep
 * the two in step, so both need app.player to be set.
 */
#include "tarvel/app/app.hpp"

#include "olvan-kit/chrome/window_chrome.hpp"
#include "olvan-kit/i18n/language.hpp"
#include "olvan-kit/shell/heading.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "tarvel/player/player_actions.hpp"
#include "tarvel/shell/title_bar.hpp"

namespace tarvel::shell {
namespace {

// Callers empty app.output first; this brings the player's side into line. Clearing
// play_after_edit as well keeps a pending start from surviving the loss of the device.
void mark_device_failed(App& app) {
    app.player->device_failed = true;
    app.player->output_level->set_playing(false);
    app.player->play_after_edit = false;
}

bool returned_to_insert_host(const PlayerAction& action) {
    return std::holds_alternative<action::InsertRoute>(action) ||
           std::holds_alternative<action::InsertCommand>(action) || std::holds_alternative<action::Save>(action) ||
           std::holds_alternative<action::ExportWav>(action);
}

class AppClient final : public window::WindowClient {
public:
    explicit AppClient(std::unique_ptr<App> app) : app_(std::move(app)) {}
    void logic(ui::Context& context) override { run_app_logic(*app_, context); }
    void draw(ui::Region& root) override { draw_app_ui(*app_, root); }
    window::ClearColour clear_colour() const override { return app_clear_colour(); }
    // The document is saved only by the user's file jobs; the window saves its own memory.
    double autosave_seconds() const override { return 30.0; }
    bool handle_other_window_event(const SDL_Event& event) override {
        return handle_app_other_window_event(*app_, event);
    }
    bool close_requested() override { return request_player_close(*app_->player); }

private:
    std::unique_ptr<App> app_;
};

}  // namespace

// The player goes first, because its session may still hold a port of the output. The repaint
// callback is emptied last, so it stays in place while the other parts shut down.
App::~App() {
    player.reset();
    insert_host.reset();
    output.reset();
    shell_assets.reset();
    repaint.install({});  // nothing may wake a window that is going away
}

std::expected<std::unique_ptr<App>, std::string> create_app(ui::Context& context, ProductIdentity identity,
                                                            std::span<const std::uint8_t> icon_png,
                                                            AppServices services) {
    if (services.install_fonts_and_theme) services.install_fonts_and_theme(context);
    auto app = std::make_unique<App>();
    // The window owns the context and outlives the App, whose drop clears the callback.
    player_kit::install_repaint_callback(app->repaint, std::shared_ptr<ui::Context>(&context, [](ui::Context*) {}));
    std::expected<Player, std::string> player =
        new_player(identity, standalone_mode, app->repaint, services.start_session, services.file_services);
    // Leaving here destroys the half-built App, and its destructor takes the repaint callback out
    // again.
    if (!player) return std::unexpected(player.error());
    app->player.emplace(std::move(*player));
    app->shell_assets = olvan::product_mark_texture(context, identity.display_name, icon_png);
    app->identity = identity;
    app->services = std::move(services);
    // Comes last because it reads app->services and writes to app->player. A missing device does
    // not fail the creation: the App is returned with device_failed set, and the user can retry.
    restart_instrument_output(*app);
    return app;
}

// Used at creation and for each RestartAudio. The insert host is told while the old output still
// exists, and that output is gone before a new host is asked for, so a failed attempt leaves none.
// device_failed is cleared once the start reports no failure; a later one arrives through
// run_app_logic.
void restart_instrument_output(App& app) {
    if (app.insert_host) app.insert_host->output_replaced();
    app.output.reset();  // stops the worker and joins it
    std::shared_ptr<device::AudioHost> host = app.services.audio_host ? app.services.audio_host() : nullptr;
    if (host == nullptr) {
        mark_device_failed(app);
        return;
    }
    player::InstrumentOutput output = player::start_instrument_output(
        player::PartRole::Drums, app.player->output_level, app.repaint, std::move(host), app.services.output_timings);
    if (output.failure()) {
        mark_device_failed(app);
        return;
    }
    app.output.emplace(std::move(output));
    app.player->device_failed = false;
}

void run_app_logic(App& app, ui::Context& context) {
    Player& player = *app.player;
    if (app.output) {
        // A port handed over here reaches the session before poll_player_workers runs in the same
        // frame. A returned text means the output has ended, so it is dropped and the player
        // marked as failed.
        std::optional<std::string> ended = player::poll_instrument_output(
            *app.output, [&](player::AudioPort port) { player.session->attach_audio_port(std::move(port)); });
        if (ended) {
            app.output.reset();
            mark_device_failed(app);
        }
    }
    poll_player_workers(player);
    if (app.insert_host) {
        player::InstrumentOutput* output = app.output ? &*app.output : nullptr;
        // The exchange leaves NothingPending behind, so a handover is delivered once and not again
        // on the next frame.
        InsertHandover handover = std::exchange(player.insert_handover, NothingPending{});
        if (!std::holds_alternative<NothingPending>(handover))
            app.insert_host->take_handover(std::move(handover), output);
        player.insert_notice = app.insert_host->status(output, context.input_time());
    }
}

void draw_app_ui(App& app, ui::Region& root) {
    ui::Context& context = root.context();
    olvan::ChromeColors colours = olvan::chrome_colors_from_style(context);
    const std::uint32_t accent = app.identity.accent_colour;
    // The accent is unpacked from its lowest byte up: 0x332211 becomes {0x11, 0x22, 0x33, 255}.
    colours.accent = {static_cast<std::uint8_t>(accent), static_cast<std::uint8_t>(accent >> 8),
                      static_cast<std::uint8_t>(accent >> 16), 255};
    olvan::Language language = olvan::active_language(context);
    if (language == olvan::Language::unset) language = olvan::Language::en;
    const olvan::WindowControlLabels labels = olvan::window_control_labels(language);

    Player& player = *app.player;
    const TitleBarResult title =
        show_title_bar(root, colours, labels, app.shell_assets, app.identity, player, app.services.panels);
    ui::Region page = root.child(title.below, "player-page-root");
    ContextToolkit toolkit(context, app.services.install_theme);
    std::optional<PlayerAction> action = show_player_ui(player, page, toolkit, app.services.panels);
    if (action && std::holds_alternative<action::RestartAudio>(*action)) restart_instrument_output(app);
    else if (action && app.insert_host && returned_to_insert_host(*action)) {
        app.insert_host->apply(*action, app.output ? &*app.output : nullptr);
    }
    // The user saved or discarded the edits the window's close asked about.
    if (player.close_approved) context.interaction().send_window_command(ui::WindowCommand::close);
    olvan::window_resize_edges(context, nullptr);
    if (app.insert_host) app.insert_host->show_editor_viewport(root);
}

bool handle_app_other_window_event(App& app, const SDL_Event& event) {
    return app.insert_host && app.insert_host->handle_viewport_event(event);
}

// Each colour channel is already scaled by alpha: 12/255 * 180/255 is about 0.0332, beside an
// alpha of about 0.706.
window::ClearColour app_clear_colour() {
    constexpr float alpha = 180.0f / 255.0f;
    constexpr float channel = 12.0f / 255.0f * alpha;
    return {channel, channel, channel, alpha};
}

window::ClientCreator app_creator(ProductIdentity identity, std::span<const std::uint8_t> icon_png,
                                  AppServices services) {
    // The icon is copied because the caller's span may be gone when the window calls back. The
    // first call moves the services out, so one creator is good for one App.
    return
        [identity, icon = std::vector<std::uint8_t>(icon_png.begin(), icon_png.end()), services = std::move(services)](
            ui::Context& context) mutable -> std::expected<std::unique_ptr<window::WindowClient>, std::string> {
            auto app = create_app(context, identity, icon, std::move(services));
            if (!app) return std::unexpected(app.error());
            return app_window_client(std::move(*app));
        };
}

std::unique_ptr<window::WindowClient> app_window_client(std::unique_ptr<App> app) {
    return std::make_unique<AppClient>(std::move(app));
}

}  // namespace tarvel::shell
