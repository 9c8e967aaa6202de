// The editor view in a host's X window, as a host drives it: attached with the window id, sized by
// onSize, checkSizeConstraint and a scale change's resizeView, ticked by the frame's run loop, and
// closed in the awkward orders hosts use.

#include <gtest/gtest.h>

#include <thread>

#include "plugin-kit/editor/editor_view.hpp"
#include "test-support/vst_editor/editor_host.hpp"
#include "test-support/vst_editor/test_editor_engine.hpp"
#include "test-support/x11_host/x11_host.hpp"

namespace tarvel::vst {
namespace {

using test_support::X11Host;

class EditorViewWindow : public testing::Test {
protected:
    void SetUp() override {
        test_support::count_process_x_errors();
        host = X11Host::open(2000, 1400);
        if (!host) GTEST_SKIP() << "no X display";
        errors = test_support::process_x_errors();
        (void)set_component_handler(*bridge, handler.get());
        view = vst3host::ComPtr<vst3::IPlugView>::adopt(create_editor_view(
            "editor", {binding.cell, binding.level, binding.follow, binding.reset, bridge, nullptr}));
        ASSERT_TRUE(view);
    }
    void TearDown() override {
        view.reset();
        if (host) {
            EXPECT_EQ(test_support::process_x_errors(), errors) << "an X error reached the process";
        }
    }
    vst3::tresult attach() {
        return view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(host->window())), "X11EmbedWindowID");
    }
    std::uint64_t child() const {
        const auto children = host->children_of(host->window());
        return children.empty() ? 0 : children.front();
    }
    void tick_until_passes(int passes) {
        ASSERT_TRUE(test_support::tick_until(*frame, [&] { return binding.engine->passes() >= passes; }));
    }

    test_support::TestEditorBinding binding = test_support::new_test_editor_binding();
    std::shared_ptr<HostBridge> bridge = new_host_bridge();
    vst3host::ComPtr<test_support::RecordingHandler> handler = test_support::RecordingHandler::create();
    vst3host::ComPtr<test_support::TestPlugFrame> frame = test_support::TestPlugFrame::create();
    vst3host::ComPtr<vst3::IPlugView> view;
    std::unique_ptr<X11Host> host;
    int errors = 0;
};

// The frame tick is registered once both the attachment and the frame exist, in either order.
TEST_F(EditorViewWindow, TickRegisteredInEitherOrder) {
    ASSERT_EQ(attach(), vst3::kResultOk);
    EXPECT_EQ(frame->timer_count(), 0u);
    ASSERT_EQ(view->setFrame(frame->plug_frame().get()), vst3::kResultOk);
    EXPECT_EQ(frame->timer_intervals(), std::vector<vst3::TimerInterval>{16});
    tick_until_passes(1);
    EXPECT_EQ(attach(), vst3::kResultFalse) << "already attached";
    ASSERT_EQ(view->removed(), vst3::kResultOk);
    EXPECT_EQ(frame->timer_count(), 0u);
    EXPECT_EQ(child(), 0u);

    ASSERT_EQ(view->setFrame(frame->plug_frame().get()), vst3::kResultOk);
    ASSERT_EQ(attach(), vst3::kResultOk);
    EXPECT_EQ(frame->timer_count(), 1u);
    tick_until_passes(2);
}

// A host that detaches the view and attaches it again keeps its frame without setting it anew: the
// tick comes back and the child draws the page again.
TEST_F(EditorViewWindow, AttachedAgainAfterRemovedDraws) {
    ASSERT_EQ(view->setFrame(frame->plug_frame().get()), vst3::kResultOk);
    ASSERT_EQ(attach(), vst3::kResultOk);
    tick_until_passes(1);
    ASSERT_EQ(view->removed(), vst3::kResultOk);
    EXPECT_EQ(frame->timer_count(), 0u);
    ASSERT_EQ(attach(), vst3::kResultOk);
    EXPECT_EQ(frame->timer_count(), 1u);
    tick_until_passes(2);
    ASSERT_NE(child(), 0u);
    const auto pixels = host->pixels_of(child(), 1080, 670);
    ASSERT_EQ(pixels.size(), 1080u * 670u);
    EXPECT_NE(pixels[670 / 2 * 1080 + 540], 0u) << "the child shows black";
}

// onSize, then a scale change: the child's geometry and the next frame follow; the host is asked
// for the new physical size.
TEST_F(EditorViewWindow, ResizeAndScaleReachTheChild) {
    ASSERT_EQ(view->setFrame(frame->plug_frame().get()), vst3::kResultOk);
    ASSERT_EQ(attach(), vst3::kResultOk);
    tick_until_passes(1);
    EXPECT_EQ(host->geometry_of(child()), (std::pair{1080, 670}));
    vst3::ViewRect wanted{0, 0, 900, 500};
    ASSERT_EQ(view->checkSizeConstraint(&wanted), vst3::kResultOk);
    EXPECT_EQ(wanted.right, 900);
    EXPECT_EQ(wanted.bottom, 548);
    ASSERT_EQ(view->onSize(&wanted), vst3::kResultOk);
    tick_until_passes(2);
    EXPECT_EQ(host->geometry_of(child()), (std::pair{900, 548}));

    auto scale = vst3host::ComPtr<vst3::IPlugViewContentScaleSupport>::query(view.get());
    ASSERT_EQ(scale->setContentScaleFactor(2.0f), vst3::kResultOk);
    const auto requests = frame->resize_requests();
    ASSERT_EQ(requests.size(), 1u);
    vst3::ViewRect granted = requests[0];
    EXPECT_EQ(granted.right, 1800);
    EXPECT_EQ(granted.bottom, 1096);
    ASSERT_EQ(view->onSize(&granted), vst3::kResultOk);
    tick_until_passes(3);
    EXPECT_EQ(host->geometry_of(child()), (std::pair{1800, 1096}));
    // At scale 2 the level control's first pixels are at 80, 200.
    const auto pixels = host->pixels_of(child(), 1800, 1096);
    ASSERT_EQ(pixels.size(), 1800u * 1096u);
    EXPECT_EQ(pixels[230 * 1800 + 84], 0xFF7767u);
    EXPECT_TRUE(test_support::save_rgb_png(pixels, 1800, 1096, "editor_view_scale2"));
}

// The host destroys its window before removing the view, then releases the view on another thread.
TEST_F(EditorViewWindow, ParentGoneFirstThenReleasedElsewhere) {
    ASSERT_EQ(view->setFrame(frame->plug_frame().get()), vst3::kResultOk);
    ASSERT_EQ(attach(), vst3::kResultOk);
    tick_until_passes(1);
    host->destroy_window();
    for (int i = 0; i < 5; ++i) frame->fire_timers();
    ASSERT_EQ(view->removed(), vst3::kResultOk);
    std::thread([v = std::move(view)]() mutable { v.reset(); }).join();
}

// The view released on another thread while still attached: the drop closes the window there.
TEST_F(EditorViewWindow, ReleasedOnAnotherThreadWhileAttached) {
    ASSERT_EQ(view->setFrame(frame->plug_frame().get()), vst3::kResultOk);
    ASSERT_EQ(attach(), vst3::kResultOk);
    tick_until_passes(1);
    std::thread([v = std::move(view)]() mutable { v.reset(); }).join();
    for (int i = 0; i < 5; ++i) frame->fire_timers();
    EXPECT_EQ(child(), 0u);
    EXPECT_EQ(frame->timer_count(), 0u);
}

}  // namespace
}  // namespace tarvel::vst
