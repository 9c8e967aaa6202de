// The window-mode editor as a host shows it: a parent made with Xlib, a plug frame whose run loop
// the test turns, input as a user's through XTest, and the child's pixels read back from the server.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "plugin-kit/editor/detail/view_state.hpp"
#include "plugin-kit/editor/detail/window_attachment.hpp"
#include "test-support/vst_editor/editor_host.hpp"
#include "test-support/vst_editor/test_editor_engine.hpp"
#include "test-support/x11_host/x11_host.hpp"

namespace tarvel::vst {
namespace {

using test_support::HandlerCall;
using test_support::X11Host;

// What the child should show: the same page rendered headless with the same size and scale.
std::vector<std::uint32_t> reference_frame(std::uint32_t width, std::uint32_t height, float scale) {
    auto binding = test_support::new_test_editor_binding();
    ViewAppAdapter adapter = create_view_app_adapter(binding.cell, binding.level, binding.follow, binding.reset,
                                                     new_host_bridge(), NotifyMode::direct);
    EditorPassState pass(true, width, height);
    const PassResult result = run_editor_pass(pass, adapter, {{}, 0.0, scale, width, height, true}, EngineWait::wait);
    EXPECT_TRUE(result.ran);
    for (std::uint32_t& p : pass.buffer) p &= 0xFFFFFF;
    return pass.buffer;
}

std::vector<std::uint32_t> columns(const std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t keep) {
    std::vector<std::uint32_t> out;
    for (std::size_t y = 0; y < pixels.size() / width; ++y) {
        out.insert(out.end(), pixels.begin() + static_cast<long>(y * width),
                   pixels.begin() + static_cast<long>(y * width + keep));
    }
    return out;
}

class WindowEditorTest : public testing::Test {
protected:
    void SetUp() override { test_support::count_process_x_errors(); }

    // An editor of width × height pixels in a parent of the same size, its frame tick registered.
    bool open(std::uint32_t width, std::uint32_t height, float scale = 1.0f, bool run_loop = true) {
        host = X11Host::open(static_cast<int>(width), static_cast<int>(height));
        if (!host) return false;
        errors_before = test_support::process_x_errors();
        EXPECT_EQ(set_component_handler(*bridge, handler.get()), 0);
        view->attachment = attach_window_view(create_view_app_adapter(binding.cell, binding.level, binding.follow,
                                                                      binding.reset, bridge, NotifyMode::direct),
                                              host->window(), width, height, scale);
        EXPECT_TRUE(view->attachment);
        frame = test_support::TestPlugFrame::create(run_loop);
        EXPECT_TRUE(set_view_frame(*view, frame->plug_frame()));
        update_host_timer(*view, bridge, false);
        const auto children = host->children_of(host->window());
        EXPECT_EQ(children.size(), 1u);
        child = children.empty() ? 0 : children.front();
        return true;
    }
    void TearDown() override {
        detach_view(*view);
        if (host) {
            EXPECT_EQ(test_support::process_x_errors(), errors_before) << "an X error reached the process";
        }
    }

    // Ticks until the engine has run `passes` passes in all (the server delivers input
    // asynchronously), at most two seconds.
    void tick_until_passes(int passes) {
        ASSERT_TRUE(test_support::tick_until(*frame, [&] { return binding.engine->passes() >= passes; }));
    }
    void user(const std::function<void()>& action) {
        const int before = binding.engine->passes();
        action();
        tick_until_passes(before + 1);
    }

    test_support::TestEditorBinding binding = test_support::new_test_editor_binding();
    std::shared_ptr<HostBridge> bridge = new_host_bridge();
    vst3host::ComPtr<test_support::RecordingHandler> handler = test_support::RecordingHandler::create();
    std::shared_ptr<ViewState> view = std::make_shared<ViewState>();
    vst3host::ComPtr<test_support::TestPlugFrame> frame;
    std::unique_ptr<X11Host> host;
    std::uint64_t child = 0;
    int errors_before = 0;
};

// The child holds the plug-in's frame to the pixel, at scale 1 and 2 (where the parent is wider than
// the virtual screen, the visible columns are compared); a user sees the menu row on top, the level
// control and text.
TEST_F(WindowEditorTest, ChildShowsThePluginsFrame) {
    struct Case {
        float scale;
        std::uint32_t width;
        std::uint32_t height;
    };
    for (const Case c : {Case{1.0f, 1080, 670}, Case{2.0f, 2160, 1340}}) {
        SetUp();
        if (!open(c.width, c.height, c.scale)) GTEST_SKIP() << "no X display";
        EXPECT_EQ(frame->timer_intervals(), std::vector<vst3::TimerInterval>{16});
        tick_until_passes(1);
        const std::uint32_t visible = std::min<std::uint32_t>(c.width, 2048);
        const auto shown = host->pixels_of(child, static_cast<int>(visible), static_cast<int>(c.height));
        ASSERT_EQ(shown.size(), std::size_t{visible} * c.height);
        EXPECT_EQ(shown, columns(reference_frame(c.width, c.height, c.scale), c.width, visible)) << c.scale;
        const auto at = [&](float x, float y) {
            return shown[static_cast<std::size_t>(y * c.scale) * visible + static_cast<std::size_t>(x * c.scale)];
        };
        EXPECT_EQ(at(600, 5), 0x282C34u) << "menu row";
        EXPECT_EQ(at(42, 115), 0xFF7767u) << "level control";
        int bright = 0;
        for (float x = 8; x < 120; x += 0.5f) bright += (at(x, 12) & 0xFF) > 150 ? 1 : 0;
        EXPECT_GT(bright, 10) << "text of the menu row";
        EXPECT_TRUE(test_support::save_rgb_png(shown, static_cast<int>(visible), static_cast<int>(c.height),
                                               c.scale == 1.0f ? "window_editor_scale1" : "window_editor_scale2"));
        TearDown();
        view = std::make_shared<ViewState>();
        binding = test_support::new_test_editor_binding();
    }
}

TEST_F(WindowEditorTest, WithoutARunLoopTheChildStaysBlack) {
    if (!open(320, 200, 1.0f, false)) GTEST_SKIP() << "no X display";
    EXPECT_EQ(frame->timer_count(), 0u);
    EXPECT_EQ(host->pixels_of(child, 320, 200), std::vector<std::uint32_t>(320 * 200, 0));
}

// A drag on the level control by a user's pointer: one begin, one perform per pass with a change,
// one end after the release, in that order; a click on the chart button asks the host to re-read
// the parameters.
TEST_F(WindowEditorTest, DragOnTheLevelOpensOneEditAtTheHost) {
    if (!open(1080, 670)) GTEST_SKIP() << "no X display";
    tick_until_passes(1);
    user([&] { host->move_pointer(100, 115); });
    user([&] { host->press_button(1); });
    user([&] { host->move_pointer(200, 115); });
    user([&] { host->move_pointer(300, 115); });
    user([&] { host->release_button(1); });
    const auto calls = handler->calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), (HandlerCall{0, 0, 0.0}));
    EXPECT_EQ(calls.back(), (HandlerCall{2, 0, 0.0}));
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].kind, 1) << i;
    EXPECT_FLOAT_EQ(calls[calls.size() - 2].value, 0.65f);

    user([&] { host->move_pointer(100, 215); });
    user([&] {
        host->press_button(1);
        host->release_button(1);
    });
    tick_until_passes(binding.engine->passes() + 1);  // the latched release's pass
    EXPECT_EQ(handler->calls().back(), (HandlerCall{3, 0, 4.0}));
}

// A host answering an edit by removing the view, from inside its handler: the pass has let go of
// every lock, so the removal goes through and the next ticks find nothing.
TEST_F(WindowEditorTest, RemovedInsideTheHostsHandlerDoesNotHang) {
    if (!open(1080, 670)) GTEST_SKIP() << "no X display";
    tick_until_passes(1);
    handler->set_reaction([&](const HandlerCall& call) {
        if (call.kind == 0) detach_view(*view);
    });
    user([&] { host->move_pointer(100, 115); });
    user([&] { host->press_button(1); });
    const int passes = binding.engine->passes();
    host->move_pointer(300, 115);
    for (int i = 0; i < 20; ++i) frame->fire_timers();
    EXPECT_FALSE(is_view_attached(*view));
    EXPECT_EQ(binding.engine->passes(), passes);
    EXPECT_EQ(host->children_of(host->window()).size(), 0u) << "the child window went with the attachment";
    EXPECT_EQ(handler->calls().back(), (HandlerCall{2, 0, 0.0})) << "closing ended the open edit";
}

TEST_F(WindowEditorTest, VanishedParentKeepsTicksHarmless) {
    if (!open(400, 300)) GTEST_SKIP() << "no X display";
    tick_until_passes(1);
    host->destroy_window();
    for (int i = 0; i < 10; ++i) frame->fire_timers();
    post_view_change(*view->attachment, ViewChange::resize(200, 100));
    for (int i = 0; i < 10; ++i) frame->fire_timers();
}

// A state load holds the engine: the tick gives up at once, nothing is lost, and the next free tick
// runs the pass.
TEST_F(WindowEditorTest, BusyEngineSkipsTheTick) {
    if (!open(400, 300)) GTEST_SKIP() << "no X display";
    tick_until_passes(1);
    {
        auto held = binding.cell->mutex.lock();
        post_view_change(*view->attachment, ViewChange::focus(true));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) frame->fire_timers();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));  // margin for a loaded machine
        EXPECT_EQ(binding.engine->passes(), 1);
    }
    frame->fire_timers();
    EXPECT_EQ(binding.engine->passes(), 2) << "the kept deadline runs the pass";
}

// A worker's wake-up reaches the editor as a flag the next tick reads; once the editor is gone the
// player's notifier finds nothing to touch.
TEST_F(WindowEditorTest, WorkersWakeTheEditorThroughAWeakFlag) {
    if (!open(400, 300)) GTEST_SKIP() << "no X display";
    tick_until_passes(1);
    for (int i = 0; i < 5; ++i) frame->fire_timers();  // the first look at the level, the map's events
    const int settled = binding.engine->passes();
    for (int i = 0; i < 3; ++i) frame->fire_timers();
    EXPECT_EQ(binding.engine->passes(), settled) << "an idle editor waits";
    EXPECT_TRUE(binding.engine->wake_editor());
    frame->fire_timers();
    EXPECT_EQ(binding.engine->passes(), settled + 1);
    detach_view(*view);
    EXPECT_FALSE(binding.engine->wake_editor());
}

TEST_F(WindowEditorTest, ResizeMovesTheChildAndTheNextFrame) {
    if (!open(1080, 670)) GTEST_SKIP() << "no X display";
    tick_until_passes(1);
    post_view_change(*view->attachment, ViewChange::resize(900, 600));
    post_view_change(*view->attachment, ViewChange::resize(8193, 100));  // dropped
    tick_until_passes(2);
    EXPECT_EQ(host->geometry_of(child), (std::pair{900, 600}));
    const auto shown = host->pixels_of(child, 900, 600);
    EXPECT_EQ(shown, reference_frame(900, 600, 1.0f));
    EXPECT_TRUE(test_support::save_rgb_png(shown, 900, 600, "window_editor_resized"));
}

// Two editors of two plug-in instances, each on its own host thread with its own window: both draw
// their own frame.
TEST(WindowEditors, TwoInstancesOnTwoHostThreads) {
    test_support::count_process_x_errors();
    const int errors = test_support::process_x_errors();
    const auto run = [](std::uint32_t width, std::uint32_t height, int x, bool& right) {
        auto host = X11Host::open(static_cast<int>(width), static_cast<int>(height), x, 0);
        if (!host) return;
        auto binding = test_support::new_test_editor_binding();
        auto view = std::make_shared<ViewState>();
        view->attachment =
            attach_window_view(create_view_app_adapter(binding.cell, binding.level, binding.follow, binding.reset,
                                                       new_host_bridge(), NotifyMode::direct),
                               host->window(), width, height, 1.0f);
        auto frame = test_support::TestPlugFrame::create();
        (void)set_view_frame(*view, frame->plug_frame());
        update_host_timer(*view, nullptr, false);
        for (int i = 0; i < 30; ++i) frame->fire_timers();
        const auto children = host->children_of(host->window());
        right = children.size() == 1 &&
                host->pixels_of(children.front(), static_cast<int>(width), static_cast<int>(height)) ==
                    reference_frame(width, height, 1.0f);
        detach_view(*view);
    };
    bool first = false;
    bool second = false;
    std::thread a(run, 640, 400, 0, std::ref(first));
    std::thread b(run, 500, 520, 700, std::ref(second));
    a.join();
    b.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(test_support::process_x_errors(), errors);
}

}  // namespace
}  // namespace tarvel::vst
