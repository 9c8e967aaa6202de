// The status line in the real window with no audio device, used as a person uses it: the pointer
// goes to File, clicks, goes to Export WAV, clicks; once the failure shows, a click on New take.
// The pictures are read once the program has drawn its answers. Nothing else is sent: every frame
// after the clicks is one the program asks for.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "olvan-kit/theme/theme.hpp"
#include "tarvel/app/app.hpp"
#include "tarvel/player/product_session.hpp"
#include "tarvel/window/native/native_window.hpp"
#include "test-support/fake_audio/fake_audio_host.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"

namespace tarvel::window {
namespace {

constexpr std::string_view device_notice = "Audio unavailable  \u00b7  Reconnect";
constexpr std::string_view failed_export = "Acoustic drums  \u00b7  Couldn\u2019t read or save the file";

// The save dialog as a user answers it: a file in a folder that cannot exist.
class UnwritableChoice final : public player_kit::FileDialogs {
public:
    player_kit::DialogAnswer pick_file(const player_kit::DialogRequest&) override { return std::nullopt; }
    player_kit::DialogAnswer save_file(const player_kit::DialogRequest&) override {
        return std::optional<std::string>("/proc/nope/take.wav");
    }
};

// The product's own session and composer; an audio system without any device.
shell::AppServices no_device_services() {
    shell::AppServices s;
    s.start_session = shell::product_session_starter();
    s.audio_host = [] {
        test_support::FakeHostScript none;
        none.default_device.reset();
        return std::make_shared<test_support::FakeAudioHost>(none);
    };
    s.file_services.dialogs = std::make_shared<UnwritableChoice>();
    return s;
}

// Where the control or text of that label is laid out; with `responding`, only once it takes clicks.
std::optional<ui::Rect> rect_of(FrameProbe& probe, std::string_view label, bool responding = true) {
    for (const ui::AccessNode& n : probe.context().interaction().access_tree()) {
        if (n.label == label && (n.enabled || !responding)) return n.rect;
    }
    return std::nullopt;
}

void push_pointer(FrameProbe& probe, Uint32 type, ui::Vec2 at) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.type = type;
        e.motion.windowID = probe.sdl_window_id();
        e.motion.x = int(at.x);
        e.motion.y = int(at.y);
    } else {
        e.button.type = type;
        e.button.windowID = probe.sdl_window_id();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = Uint8(type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED);
        e.button.clicks = 1;
        e.button.x = int(at.x);
        e.button.y = int(at.y);
    }
    SDL_PushEvent(&e);
}

// A press and release where the pointer already is.
void push_click(FrameProbe& probe, ui::Vec2 at) {
    push_pointer(probe, SDL_MOUSEBUTTONDOWN, at);
    push_pointer(probe, SDL_MOUSEBUTTONUP, at);
}

// Ends the run if the program stops asking for frames before the script is done: a quit, which
// fails the test, never a frame.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  SDL_Event quit{};
                  quit.type = SDL_QUIT;
                  SDL_PushEvent(&quit);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// The rightmost column in the band whose pixels stand out from the fill: where a text ends.
int last_ink_column(const ui::Image& image, ui::Rect band, ui::Color32 fill) {
    int last = -1;
    for (int y = int(band.min.y); y < int(band.max.y); ++y) {
        for (int x = int(band.min.x); x < int(band.max.x); ++x) {
            const ui::Color32 p = ui::pixel_at(image, float(x), float(y));
            if (std::abs(p.r - fill.r) + std::abs(p.g - fill.g) + std::abs(p.b - fill.b) > 60) last = std::max(last, x);
        }
    }
    return last;
}

bool same_pixels(const ui::Image& a, const ui::Image& b, ui::Rect rect) {
    for (int y = int(rect.min.y); y < int(rect.max.y); ++y) {
        for (int x = int(rect.min.x); x < int(rect.max.x); ++x) {
            if (!(ui::pixel_at(a, float(x), float(y)) == ui::pixel_at(b, float(x), float(y)))) return false;
        }
    }
    return true;
}

TEST(StatusLineWindow, AFailedExportShowsWhileAudioIsUnavailableThenTheDeviceNoticeComesBack) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    ui::Image notice_shown, failure_shown;
    ui::Color32 surface{};
    std::optional<ui::Rect> message_text, retry_with_message, retry_with_notice;
    int step = 0;
    const FrameScript script = [&](FrameProbe& probe) {
        switch (step) {
            case 0:  // the window is up and tells of the missing device
                if (!rect_of(probe, device_notice) || !rect_of(probe, "File")) return true;
                push_pointer(probe, SDL_MOUSEMOTION, rect_of(probe, "File")->center());
                push_click(probe, rect_of(probe, "File")->center());
                ++step;
                return true;
            case 1:  // File opens its menu: the pointer goes down to the row
                if (!rect_of(probe, "Export WAV", false)) return true;
                push_pointer(probe, SDL_MOUSEMOTION, rect_of(probe, "Export WAV", false)->center());
                ++step;
                return true;
            case 2:  // and clicks it where the row is, once it responds (the opening take is ready)
                if (!rect_of(probe, "Export WAV")) return true;
                push_click(probe, rect_of(probe, "Export WAV")->center());
                ++step;
                return true;
            case 3:  // the job's failure wakes the window by itself; then a new take clears it
                if (!rect_of(probe, failed_export) || !rect_of(probe, "New take")) return true;
                failure_shown = probe.read_pixels();
                surface = olvan::resolve_ctx_theme(probe.context()).surface;
                message_text = rect_of(probe, failed_export);
                retry_with_message = rect_of(probe, "Reconnect");
                push_pointer(probe, SDL_MOUSEMOTION, rect_of(probe, "New take")->center());
                push_click(probe, rect_of(probe, "New take")->center());
                ++step;
                return true;
            default:  // the device notice is back once the new take is ready
                if (!rect_of(probe, device_notice)) return true;
                notice_shown = probe.read_pixels();
                retry_with_notice = rect_of(probe, "Reconnect");
                ++step;
                return false;
        }
    };
    std::expected<void, std::string> ran;
    {
        const Watchdog watchdog(std::chrono::seconds(60));
        ran = run_native_window({.title = "Tarvel", .app_id = "com.morveksoftware.tarvel"}, {},
                                shell::app_creator(shell::tarvel_identity, {}, no_device_services()), script);
    }
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_EQ(step, 5) << "stopped at step " << step << ": the program drew no frame for it";
    EXPECT_TRUE(ui::write_png(ui::test_output_folder() / "window-status-failed-export-no-device.png", failure_shown));
    EXPECT_TRUE(ui::write_png(ui::test_output_folder() / "window-status-device-notice-back.png", notice_shown));

    ASSERT_TRUE(message_text && retry_with_message && retry_with_notice);
    EXPECT_EQ(*retry_with_message, *retry_with_notice) << "Reconnect stays in its place throughout";
    EXPECT_TRUE(same_pixels(notice_shown, failure_shown, *retry_with_notice)) << "and is drawn alike";
    // The left text, up to the button: the failure reads longer than the device notice.
    const ui::Rect band{{0.0f, message_text->min.y}, {retry_with_notice->min.x - 4.0f, message_text->max.y}};
    const int notice_end = last_ink_column(notice_shown, band, surface);
    const int failure_end = last_ink_column(failure_shown, band, surface);
    EXPECT_GT(notice_end, 0) << "the device notice was drawn";
    EXPECT_GT(failure_end, notice_end + 40) << "the failure's text stood in its place in the pixels";
}

}  // namespace
}  // namespace tarvel::window
