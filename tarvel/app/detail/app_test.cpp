#include "tarvel/app/app.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "test-support/fake_audio/fake_audio_host.hpp"
#include "test-support/player/scripted_session.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::shell {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<test_support::FakeHostScript> one_real_time_device() {
    auto script = std::make_shared<test_support::FakeHostScript>();
    test_support::FakeDeviceScript device;
    device.pacing = test_support::FakePacing::real_time;
    script->devices = {device};
    return script;
}

// Every question about unsaved edits is answered "don't save"; file dialogs are dismissed.
class DiscardingDialogs final : public player_kit::FileDialogs {
public:
    player_kit::DialogAnswer pick_file(const player_kit::DialogRequest&) override { return std::nullopt; }
    player_kit::DialogAnswer save_file(const player_kit::DialogRequest&) override { return std::nullopt; }
    player_kit::UnsavedAnswer ask_unsaved(const player_kit::UnsavedQuestion&) override {
        return player_kit::UnsavedChoice::discard;
    }
};

// An App over a scripted session and a scripted audio system whose devices a test may change
// between starts of the output.
struct AppFixture {
    ui::Context context;
    ui::FrameDriver driver{context};
    std::shared_ptr<test_support::FakeHostScript> devices = one_real_time_device();
    // When set, every output start gets this host (a test steps its device); otherwise each start
    // gets a fresh host of `devices` as they are then.
    std::shared_ptr<test_support::FakeAudioHost> host;
    std::unique_ptr<App> app;
    double time = 0.0;

    AppServices services() {
        AppServices s;
        s.start_session = [](sync::RepaintNotifier) -> std::expected<std::unique_ptr<SessionLink>, std::string> {
            auto session = std::make_unique<test_support::ScriptedSession>();
            session->automatic = test_support::ScriptedAnswer::prepared;
            return session;
        };
        s.audio_host = [devices = devices, host = host]() -> std::shared_ptr<device::AudioHost> {
            if (host) return host;
            return std::make_shared<test_support::FakeAudioHost>(*devices);
        };
        // Fonts stay the toolkit's default: the kit's faces are not what these tests look at.
        s.install_fonts_and_theme = [](ui::Context&) {};
        s.file_services.dialogs = std::make_shared<DiscardingDialogs>();
        return s;
    }
    void create() {
        auto made = create_app(context, tarvel_identity, {}, services());
        ASSERT_TRUE(made) << made.error();
        app = std::move(*made);
        live = app.get();
    }
    void frame() {
        ui::FrameInput input;
        input.time = time;
        time += 1.0 / 60.0;
        run_app_logic(*live, context);
        driver.run(input, [&](ui::Region& root) { draw_app_ui(*live, root); });
    }
    App* live = nullptr;  // the App, also once a window client owns it
    // Frames until the condition holds (the output's start runs on its own thread).
    bool frames_until(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {  // ten seconds and more: a loaded machine's device is slow
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    bool shown(std::string_view label) const {
        for (const ui::AccessNode& n : context.interaction().access_tree()) {
            if (n.label == label) return true;
        }
        return false;
    }
};

TEST(App, WithoutADeviceTheStatusLineOffersRetryAndRetryStartsTheOutput) {
    AppFixture f;
    f.devices->default_device.reset();
    f.create();
    ASSERT_TRUE(f.frames_until([&] { return f.app->player->device_failed; }));
    EXPECT_FALSE(f.app->output) << "a failed output is dropped";
    EXPECT_TRUE(f.shown("Audio unavailable  \u00b7  Reconnect"));

    f.devices->default_device = 0;
    restart_instrument_output(*f.app);
    EXPECT_FALSE(f.app->player->device_failed);
    ASSERT_TRUE(f.frames_until([&] { return f.app->player->session->audio_port() != nullptr; }))
        << "the new output's port reaches the session";
    EXPECT_TRUE(f.shown("Acoustic drums  \u00b7  Ready"));
}

// The device is stepped, so it is lost only once the transport plays, however slow the machine.
TEST(App, AnOutputLostWhilePlayingStopsTheTransport) {
    AppFixture f;
    f.devices->devices[0].pacing = test_support::FakePacing::stepped;
    f.devices->devices[0].lose_device_at_buffer = 2;
    f.host = std::make_shared<test_support::FakeAudioHost>(*f.devices);
    f.create();
    ASSERT_TRUE(f.frames_until([&] { return f.app->player->session->audio_port() != nullptr; }));
    f.app->player->output_level->set_playing(true);
    f.host->step(3);
    ASSERT_TRUE(f.frames_until([&] { return f.app->player->device_failed; }));
    EXPECT_FALSE(f.app->player->output_level->playing());
    EXPECT_FALSE(f.app->player->play_after_edit);
}

TEST(App, APlayerThatCannotStartFailsTheCreator) {
    AppFixture f;
    AppServices services = f.services();
    services.start_session = [](sync::RepaintNotifier) -> std::expected<std::unique_ptr<SessionLink>, std::string> {
        return std::unexpected(std::string("no worker"));
    };
    auto made = create_app(f.context, tarvel_identity, {}, std::move(services));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "no worker");
}

TEST(App, TheClearColourIsPremultipliedAtOpacity180) {
    const window::ClearColour c = app_clear_colour();
    EXPECT_NEAR(c.a, 0.70588f, 1e-5f);
    EXPECT_NEAR(c.r, 12.0f / 255.0f * c.a, 1e-6f);
    EXPECT_EQ(c.r, c.g);
    EXPECT_EQ(c.g, c.b);
}

TEST(App, TheWindowManagersCloseOverUnsavedEditsAsksAndClosesOnceTheyAreDiscarded) {
    AppFixture f;
    f.create();
    ASSERT_TRUE(f.frames_until([&] { return !f.live->player->session->busy(); }));
    const std::unique_ptr<window::WindowClient> client = app_window_client(std::move(f.app));
    EXPECT_TRUE(client->close_requested()) << "nothing unsaved: the window closes at once";

    f.live->player->document.level = 0.4f;
    EXPECT_FALSE(client->close_requested()) << "the user is asked first";
    EXPECT_TRUE(f.live->player->file_job);
    EXPECT_FALSE(client->close_requested()) << "a second close while the question is open asks nothing more";
    bool closed = false;
    ASSERT_TRUE(f.frames_until([&] {
        for (ui::WindowCommand command : f.context.interaction().window_commands())
            closed |= command == ui::WindowCommand::close;
        return closed;
    })) << "the App closes the window once the edits are discarded";
    EXPECT_TRUE(client->close_requested());
}

TEST(App, WorkersWakeTheWindowThroughTheNotifierUntilTheAppIsGone) {
    AppFixture f;
    f.create();
    // The opening take's workers wake the window too; count only what each notify adds.
    ASSERT_TRUE(f.frames_until([&] { return !f.app->player->session->busy(); }));
    std::atomic<int> wakes = 0;
    f.context.set_repaint_waker([&wakes] { wakes.fetch_add(1); });
    sync::RepaintNotifier notifier = f.app->repaint;
    const int before_notify = wakes.load();
    notify_repaint(notifier);
    EXPECT_GT(wakes.load(), before_notify);
    f.app.reset();
    const int after_app = wakes.load();
    notify_repaint(notifier);
    EXPECT_EQ(wakes.load(), after_app) << "a worker outliving the App wakes nothing";
}

}  // namespace
}  // namespace tarvel::shell
