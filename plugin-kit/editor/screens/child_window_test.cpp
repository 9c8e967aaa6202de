#include "plugin-kit/editor/child_window.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test-support/x11_host/x11_host.hpp"

namespace tarvel::vst {
namespace {

using test_support::X11Host;
using Kind = ChildWindowError::Kind;

class ChildWindowTest : public testing::Test {
protected:
    void SetUp() override {
        test_support::count_process_x_errors();
        host_ = X11Host::open(400, 300);
        if (!host_) GTEST_SKIP() << "no X display";
        errors_before_ = test_support::process_x_errors();
    }
    void TearDown() override {
        if (host_) {
            EXPECT_EQ(test_support::process_x_errors(), errors_before_) << "an X error reached the process";
        }
    }

    ChildWindow make(std::uint32_t width, std::uint32_t height) {
        auto window = create_child_window(host_->window(), width, height);
        EXPECT_TRUE(window) << (window ? "" : describe(window.error()));
        return std::move(*window);
    }

    // Pumps until the window has collected `count` events (the server delivers asynchronously).
    WindowRawInput collect(ChildWindow& window, std::size_t count, float scale = 1.0f) {
        WindowRawInput all;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (all.events.size() < count && std::chrono::steady_clock::now() < until) {
            EXPECT_TRUE(pump_child_window(window));
            auto raw = collect_window_input(window, scale);
            if (!raw) break;
            for (auto& e : raw->events) all.events.push_back(std::move(e));
            all.focused = raw->focused;
            all.screen = raw->screen;
            if (all.events.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return all;
    }

    std::unique_ptr<X11Host> host_;
    int errors_before_ = 0;
};

TEST_F(ChildWindowTest, RefusesUnusableParentsAndSizes) {
    struct Case {
        const char* name;
        bool real_parent;
        std::uint64_t parent;
        std::uint32_t width;
        std::uint32_t height;
        Kind kind;
    };
    const Case cases[] = {
        {"null parent", false, 0, 100, 100, Kind::parent_unusable},
        {"no such window", false, 0x3ffffff0, 100, 100, Kind::parent_unusable},
        {"too wide", true, 0, 8193, 1, Kind::size_out_of_range},
        {"too many pixels", true, 0, 4097, 4097, Kind::size_out_of_range},
    };
    for (const Case& c : cases) {
        const auto window = create_child_window(c.real_parent ? host_->window() : c.parent, c.width, c.height);
        ASSERT_FALSE(window) << c.name;
        EXPECT_EQ(window.error().kind, c.kind) << c.name;
    }
}

// Black before the first frame; then the frame's B,G,R,X words exactly; a frame of the wrong length
// is refused and the previous one stays on screen.
TEST_F(ChildWindowTest, ShowsBlackThenTheFramesWords) {
    ChildWindow window = make(64, 48);
    ASSERT_TRUE(pump_child_window(window));
    EXPECT_EQ(host_->pixels_of(window.window_id(), 64, 48), std::vector<std::uint32_t>(64 * 48, 0));
    std::vector<std::uint32_t> frame(64 * 48);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    ASSERT_TRUE(present_frame_to_window(window, frame));
    std::vector<std::uint32_t> expected(frame.size());
    for (std::size_t i = 0; i < frame.size(); ++i) expected[i] = frame[i] & 0xFFFFFF;
    EXPECT_EQ(host_->pixels_of(window.window_id(), 64, 48), expected);

    const std::vector<std::uint32_t> short_frame(64 * 47, 0xFFFFFFFF);
    const auto refused = present_frame_to_window(window, short_frame);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (ChildWindowError{Kind::frame_length_mismatch, 64 * 48, 64 * 47, {}}));
    EXPECT_EQ(host_->pixels_of(window.window_id(), 64, 48), expected);
}

// Another window over the child and gone again: the uncovered part is painted again from the frame.
TEST_F(ChildWindowTest, ExposeRepaintsTheLastFrame) {
    ChildWindow window = make(64, 48);
    const std::vector<std::uint32_t> frame(64 * 48, 0xFF3366CCu);
    ASSERT_TRUE(present_frame_to_window(window, frame));
    X11Host::open(30, 20).reset();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<std::uint32_t> shown;
    do {
        ASSERT_TRUE(pump_child_window(window));
        shown = host_->pixels_of(window.window_id(), 64, 48);
    } while (shown != std::vector<std::uint32_t>(64 * 48, 0x3366CCu) && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(shown, std::vector<std::uint32_t>(64 * 48, 0x3366CCu));
}

TEST_F(ChildWindowTest, ZeroSideShowsOnePixelAndKeepsTheRequestedSize) {
    ChildWindow window = make(200, 100);
    ASSERT_TRUE(resize_child_window(window, 0, 300));
    EXPECT_EQ(window_client_size(window), (std::pair<std::uint32_t, std::uint32_t>{0, 300}));
    EXPECT_EQ(host_->geometry_of(window.window_id()), (std::pair{1, 300}));
    ASSERT_TRUE(pump_child_window(window));  // the server's configure event does not undo the request
    EXPECT_EQ(window_client_size(window), (std::pair<std::uint32_t, std::uint32_t>{0, 300}));
    ASSERT_TRUE(resize_child_window(window, 320, 240));
    EXPECT_EQ(host_->geometry_of(window.window_id()), (std::pair{320, 240}));
    EXPECT_FALSE(resize_child_window(window, 8193, 1));
}

TEST_F(ChildWindowTest, TimerPeriodIsWholeMillisecondsWithinAMinute) {
    ChildWindow window = make(10, 10);
    struct Case {
        std::uint64_t seconds;
        std::uint64_t nanoseconds;
        std::uint32_t period;  // 0: refused
    };
    const Case cases[] = {
        {0, 999'999, 0},     {60, 1'000'000, 0}, {0, 16'000'000, 16},
        {0, 16'999'999, 16}, {60, 0, 60000},     {UINT64_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        int ticks = 0;
        const auto started = start_child_timer(window, c.seconds, c.nanoseconds, [&] { ++ticks; });
        if (c.period == 0) {
            ASSERT_FALSE(started);
            EXPECT_EQ(describe(started.error()), "Invalid child timer period");
            continue;
        }
        ASSERT_TRUE(started);
        EXPECT_EQ(window.timer_slot()->period_ms(), c.period);
        window.timer_slot()->fire();
        EXPECT_EQ(ticks, 1);
        ASSERT_TRUE(stop_child_timer(window));
        window.timer_slot()->fire();
        EXPECT_EQ(ticks, 1);
    }
}

// Another thread may not use the window, but may drop it: the drop destroys the window there.
TEST_F(ChildWindowTest, OtherThreadsGetWrongThreadYetMayDrop) {
    auto window = std::make_unique<ChildWindow>(make(30, 30));
    const std::uint64_t id = window->window_id();
    std::thread([&] {
        EXPECT_EQ(pump_child_window(*window).error().kind, Kind::wrong_thread);
        EXPECT_EQ(resize_child_window(*window, 5, 5).error().kind, Kind::wrong_thread);
        window.reset();
    }).join();
    EXPECT_FALSE(host_->geometry_of(id));
}

// A user's pointer and keys: positions in points at scale 2, a click as move, press, release; a
// wheel step as one line; keys by keysym and text with Shift applied.
TEST_F(ChildWindowTest, TurnsPointerAndKeysIntoToolkitInput) {
    ChildWindow window = make(200, 100);
    ASSERT_TRUE(pump_child_window(window));
    host_->move_pointer(40, 30);
    host_->press_button(1);
    host_->release_button(1);
    host_->press_button(4);
    host_->release_button(4);
    host_->tap_key(XK_a);
    host_->tap_key(XK_1, true);
    using K = ui::InputEvent::Kind;
    const WindowRawInput raw = collect(window, 11, 2.0f);
    std::vector<K> kinds;
    for (const auto& e : raw.events) kinds.push_back(e.kind);
    // Enter, move; press (move + button); release (move + button); wheel (move + wheel); a: key,
    // text, key; 1 with shift: key, text, key (Shift itself has no toolkit key).
    const std::vector<K> expected{K::pointer_moved, K::pointer_moved,
                                  K::pointer_moved, K::pointer_button,
                                  K::pointer_moved, K::pointer_button,
                                  K::pointer_moved, K::wheel,
                                  K::key,           K::text,
                                  K::key,           K::key,
                                  K::text,          K::key};
    // The server may or may not send a motion beside the enter event; compare from the press on.
    ASSERT_GE(kinds.size(), 12u);
    const std::vector<K> tail(kinds.end() - 12, kinds.end());
    EXPECT_EQ(tail, std::vector<K>(expected.end() - 12, expected.end()));
    const auto& press = raw.events[raw.events.size() - 11];
    EXPECT_TRUE(press.pressed);
    EXPECT_EQ(press.pos, (ui::Vec2{20.0f, 15.0f}));
    EXPECT_EQ(raw.events[raw.events.size() - 7].wheel, (ui::Vec2{0.0f, 1.0f}));
    EXPECT_EQ(raw.events[raw.events.size() - 6].key, ui::Key::a);
    EXPECT_EQ(raw.events[raw.events.size() - 5].text, "a");
    EXPECT_EQ(raw.events[raw.events.size() - 3].key, ui::Key::num1);
    EXPECT_EQ(raw.events[raw.events.size() - 2].text, "!");
    EXPECT_TRUE(raw.focused) << "a press focuses the window";
    EXPECT_EQ(raw.screen, (ui::Rect{{0, 0}, {100, 50}}));
}

// The host destroys its window under the editor: the child goes with it, every later operation
// answers window gone, and no X error reaches the process's handler.
TEST_F(ChildWindowTest, VanishedParentGivesWindowGone) {
    ChildWindow window = make(50, 50);
    host_->destroy_window();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    ChildResult pumped;
    while ((pumped = pump_child_window(window)) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(pumped);
    EXPECT_EQ(pumped.error().kind, Kind::window_gone);
    EXPECT_EQ(present_frame_to_window(window, std::vector<std::uint32_t>(2500)).error().kind, Kind::window_gone);
}

}  // namespace
}  // namespace tarvel::vst
