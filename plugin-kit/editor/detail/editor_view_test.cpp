/*
 * Drives the editor view through its plug-in interfaces as a host would, from creation by name
 * through sizing, scaling and attaching to shutdown. Each test builds a ViewFixture, asks it for a
 * view and checks result codes and, where it matters, what the recording handler, plug frame and
 * surface host saw. The fixture's bridge carries edits from the editor thread to the handler, and
 * closing it also ends the thread of an attached view. Tests that expect no more frames sleep 40
 * ms, longer than the 25 ms that an idle editor loop asks to wait at most.
 */
#include "plugin-kit/editor/editor_view.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "test-support/vst_editor/editor_host.hpp"
#include "test-support/vst_editor/test_editor_engine.hpp"

namespace tarvel::vst {
namespace {

using test_support::HandlerCall;
using test_support::TestPlugFrame;
using test_support::TestSurfaceHost;

// A view declared after the fixture in a test is destroyed first, while its bridge, handler and
// frame still exist. The handler is given to the bridge here, but the frame is not given to the
// view, so a test that wants timers or resize requests calls setFrame itself.
struct ViewFixture {
    test_support::TestEditorBinding binding = test_support::new_test_editor_binding();
    std::shared_ptr<HostBridge> bridge = new_host_bridge();
    vst3host::ComPtr<test_support::RecordingHandler> handler = test_support::RecordingHandler::create();
    vst3host::ComPtr<TestPlugFrame> frame = TestPlugFrame::create();

    ViewFixture() { (void)set_component_handler(*bridge, handler.get()); }
    EditorViewParts parts() const {
        return {binding.cell, binding.level, binding.follow, binding.reset, bridge, nullptr};
    }
    vst3host::ComPtr<vst3::IPlugView> view(const char* name = "editor") const {
        // adopt takes over the reference that create_editor_view returns; a refused name or a
        // closed bridge gives an empty pointer, which tests as false.
        return vst3host::ComPtr<vst3::IPlugView>::adopt(create_editor_view(name, parts()));
    }
};

// The scale interface belongs to the same view object, so a factor set through it shows in that
// view's getSize.
vst3host::ComPtr<vst3::IPlugViewContentScaleSupport> scaling(const vst3host::ComPtr<vst3::IPlugView>& view) {
    return vst3host::ComPtr<vst3::IPlugViewContentScaleSupport>::query(view.get());
}

// Uses EXPECT because a fatal ASSERT needs a function that returns void. The rect starts zeroed,
// so a getSize that fails without writing reads as 0 by 0.
std::pair<std::int32_t, std::int32_t> size_of(vst3::IPlugView& view) {
    vst3::ViewRect rect{};
    EXPECT_EQ(view.getSize(&rect), vst3::kResultOk);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

TEST(EditorView, OnlyTheEditorNameWhileTheBridgeIsOpen) {
    ViewFixture f;
    // Near misses in case and length: the name has to match exactly, and a prefix is not enough.
    for (const char* name : {"Editor", "editor2", "edito", ""}) EXPECT_FALSE(f.view(name)) << name;
    EXPECT_FALSE(f.view(nullptr));
    EXPECT_TRUE(f.view());
    close_host_bridge(*f.bridge);
    EXPECT_FALSE(f.view());
    // Closing is not final; the same bridge allows new views once it is reopened.
    f.bridge->reopen();
    EXPECT_TRUE(f.view());
}

TEST(EditorView, PlatformTypes) {
    ViewFixture f;
    const auto view = f.view();
    struct Case {
        const char* type;
        vst3::tresult result;
    };
    // Type names are compared with case: "X11EmbedWindowId" differs from the accepted name only in
    // its last letter. Null is an invalid argument, not merely an unsupported type.
    const Case cases[] = {{"X11EmbedWindowID", vst3::kResultTrue},
                          {"MorvekFrameSurface", vst3::kResultTrue},
                          {"HWND", vst3::kResultFalse},
                          {"hwnd", vst3::kResultFalse},
                          {"X11EmbedWindowId", vst3::kResultFalse},
                          {nullptr, vst3::kInvalidArgument}};
    for (const Case& c : cases)
        EXPECT_EQ(view->isPlatformTypeSupported(c.type), c.result) << (c.type ? c.type : "null");
    TestSurfaceHost host;
    // An unsupported type is an invalid argument here, while isPlatformTypeSupported answers
    // kResultFalse for it.
    EXPECT_EQ(view->attached(const_cast<vst3::FrameSurfaceDescriptor*>(&host.descriptor()), "hwnd"),
              vst3::kInvalidArgument);
    EXPECT_EQ(view->attached(nullptr, "MorvekFrameSurface"), vst3::kInvalidArgument);
    vst3::FrameSurfaceDescriptor broken = host.descriptor();
    // Only the version differs from the descriptor that other tests attach successfully, so the
    // refusal comes from that field.
    broken.version = 2;
    EXPECT_EQ(view->attached(&broken, "MorvekFrameSurface"), vst3::kInvalidArgument);
}

TEST(EditorView, SizesFollowScaleAndHostRequests) {
    ViewFixture f;
    const auto view = f.view();
    const auto scale = scaling(view);
    ASSERT_TRUE(scale);
    EXPECT_EQ(size_of(*view), (std::pair{1080, 670}));
    EXPECT_EQ(scale->setContentScaleFactor(1.5f), vst3::kResultOk);
    EXPECT_EQ(size_of(*view), (std::pair{1620, 1005}));
    for (const float bad : {0.49f, 4.01f, std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(scale->setContentScaleFactor(bad), vst3::kInvalidArgument) << bad;
    }
    EXPECT_EQ(size_of(*view), (std::pair{1620, 1005})) << "a refused factor changes nothing";
    // 4.0 is accepted, so the upper limit is inclusive. The 2.0 that follows sets the starting
    // size for the table below, 2160 by 1340.
    ASSERT_EQ(scale->setContentScaleFactor(4.0f), vst3::kResultOk);
    ASSERT_EQ(scale->setContentScaleFactor(2.0f), vst3::kResultOk);

    struct Case {
        vst3::ViewRect rect;
        vst3::tresult result;
        std::pair<std::int32_t, std::int32_t> size;  // getSize afterwards
    };
    // The rows share one view and run in order, so the two refused ones come first and must leave
    // 2160 by 1340 in place. At scale 2, 1601 by 1001 pixels are 800.5 by 500.5 points, which
    // become 801 by 501 and read back as 1602 by 1002.
    const Case cases[] = {
        {{0, 0, 8193, 100}, vst3::kInvalidArgument, {2160, 1340}},
        {{0, 0, 4097, 4096}, vst3::kInvalidArgument, {2160, 1340}},
        {{0, 0, 1601, 1001}, vst3::kResultOk, {1602, 1002}},
        {{0, 0, 4096, 4096}, vst3::kResultOk, {4096, 4096}},
        {{500, 0, 100, 100}, vst3::kResultOk, {2, 100}},  // right before left: one pixel, at least one point
    };
    for (const Case& c : cases) {
        vst3::ViewRect rect = c.rect;
        EXPECT_EQ(view->onSize(&rect), c.result) << c.rect.right;
        EXPECT_EQ(size_of(*view), c.size) << c.rect.right;
    }
    EXPECT_EQ(view->onSize(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(view->getSize(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(view->checkSizeConstraint(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(view->canResize(), vst3::kResultTrue);
}

TEST(EditorView, ScaleChangeAsksTheFrameOnce) {
    ViewFixture f;
    const auto view = f.view();
    ASSERT_EQ(view->setFrame(f.frame->plug_frame().get()), vst3::kResultOk);
    ASSERT_EQ(scaling(view)->setContentScaleFactor(2.0f), vst3::kResultOk);
    // Repeating the current factor changes no size, so it must not send a second request.
    ASSERT_EQ(scaling(view)->setContentScaleFactor(2.0f), vst3::kResultOk);
    const auto requests = f.frame->resize_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].right, 2160);
    EXPECT_EQ(requests[0].bottom, 1340);
    EXPECT_EQ(view->setFrame(nullptr), vst3::kResultOk);
}

// Surface mode through the view: the editor thread draws, the host timer registered with the frame's
// run loop flushes its notifications on the host's thread, a second attach is refused, and removed
// ends the thread.
TEST(EditorView, SurfaceModeWithTheHostTimer) {
    ViewFixture f;
    TestSurfaceHost host;
    const auto view = f.view();
    EXPECT_EQ(view->removed(), vst3::kResultOk) << "removed on a detached view";
    ASSERT_EQ(view->attached(const_cast<vst3::FrameSurfaceDescriptor*>(&host.descriptor()), "MorvekFrameSurface"),
              vst3::kResultOk);
    EXPECT_EQ(f.frame->timer_count(), 0u) << "no frame yet, so no timer";
    ASSERT_EQ(view->setFrame(f.frame->plug_frame().get()), vst3::kResultOk);
    EXPECT_EQ(f.frame->timer_intervals(), std::vector<vst3::TimerInterval>{16});
    // attached returns once the thread is ready, which is before its first frame, so the test
    // waits before it reads the frame's width.
    ASSERT_TRUE(host.wait_for_frames(1));
    EXPECT_EQ(host.last_frame().width, 1080u);
    EXPECT_EQ(view->attached(const_cast<vst3::FrameSurfaceDescriptor*>(&host.descriptor()), "MorvekFrameSurface"),
              vst3::kResultFalse);

    for (const vst3::SurfaceInputEvent& r : {vst3::SurfaceInputEvent{1, 0, 0, 0, 100, 115},
                                             {2, 0, 0, 0, 100, 115},
                                             {1, 0, 0, 0, 300, 115},
                                             {3, 0, 0, 0, 300, 115}}) {
        ASSERT_TRUE(host.push_and_wait(r));
    }
    // The edits sit in the bridge's queue until the timer fires; the editor thread never calls the
    // handler itself.
    EXPECT_TRUE(f.handler->calls().empty());
    f.frame->fire_timers();
    const auto calls = f.handler->calls();
    // Kind 0 is beginEdit and kind 2 is endEdit, so at least one further call has to lie between
    // them.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), (HandlerCall{0, 0, 0}));
    EXPECT_EQ(calls.back(), (HandlerCall{2, 0, 0}));

    EXPECT_EQ(view->removed(), vst3::kResultOk);
    EXPECT_EQ(f.frame->timer_count(), 0u);
    const auto frames = host.frames();
    // Pushed without waiting, because no thread is left to read it after removed.
    host.push({1, 0, 0, 0, 10, 10});
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(host.frames(), frames);
}

// Terminate with a view attached to a frame surface: the view's thread has ended when close returns.
TEST(EditorView, ClosingTheBridgeDetachesLiveViews) {
    ViewFixture f;
    TestSurfaceHost host;
    const auto view = f.view();
    ASSERT_EQ(view->attached(const_cast<vst3::FrameSurfaceDescriptor*>(&host.descriptor()), "MorvekFrameSurface"),
              vst3::kResultOk);
    ASSERT_TRUE(host.wait_for_frames(1));
    // No removed call comes before this, so closing has to detach the view by itself.
    close_host_bridge(*f.bridge);
    const auto frames = host.frames();
    host.push({1, 0, 0, 0, 10, 10});
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(host.frames(), frames);
    EXPECT_EQ(view->attached(const_cast<vst3::FrameSurfaceDescriptor*>(&host.descriptor()), "MorvekFrameSurface"),
              vst3::kResultFalse);
    EXPECT_EQ(size_of(*view), (std::pair{1080, 670})) << "the view stays usable as an object";
}

}  // namespace
}  // namespace tarvel::vst
