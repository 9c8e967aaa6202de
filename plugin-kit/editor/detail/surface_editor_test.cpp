// The surface-mode editor end to end, headless: the UI thread draws the page through the host's
// callbacks, the host's input records drive it, and its notifications reach the handler only when
// the host's thread flushes them.

#include <gtest/gtest.h>

#include <chrono>

#include "plugin-kit/editor/detail/editor_timers.hpp"
#include "plugin-kit/editor/surface_client.hpp"
#include "test-support/vst_editor/editor_host.hpp"
#include "test-support/vst_editor/test_editor_engine.hpp"

namespace tarvel::vst {
namespace {

using test_support::HandlerCall;
using test_support::TestSurfaceHost;

struct SurfaceEditor {
    test_support::TestEditorBinding binding = test_support::new_test_editor_binding();
    std::shared_ptr<HostBridge> bridge = new_host_bridge();
    vst3host::ComPtr<test_support::RecordingHandler> handler = test_support::RecordingHandler::create();
    TestSurfaceHost host;
    std::unique_ptr<ViewAttachment> attachment;

    explicit SurfaceEditor(std::uint32_t width = 1080, std::uint32_t height = 670, float scale = 1.0f) {
        EXPECT_EQ(set_component_handler(*bridge, handler.get()), 0);
        attachment = attach_surface_view(create_view_app_adapter(binding.cell, binding.level, binding.follow,
                                                                 binding.reset, bridge, NotifyMode::queued),
                                         new_surface_adapter(host.descriptor()), width, height, scale);
    }
    // Pushes a record and waits for the pass that read it.
    void push(const vst3::SurfaceInputEvent& record) { ASSERT_TRUE(host.push_and_wait(record)); }
};

// R,G,B,A bytes of one presented pixel.
std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return r | (g << 8) | (b << 16) | 0xFF000000u; }

TEST(SurfaceEditor, PresentsThePageAndDragsTheLevelWithQueuedEdits) {
    SurfaceEditor editor;
    ASSERT_TRUE(editor.attachment);
    ASSERT_TRUE(editor.host.wait_for_frames(1));
    const auto first = editor.host.last_frame();
    ASSERT_EQ(first.width, 1080u);
    ASSERT_EQ(first.height, 670u);
    EXPECT_EQ(first.pixels[5 * 1080 + 600], rgba(40, 44, 52)) << "the menu row on top";
    EXPECT_EQ(first.pixels[115 * 1080 + 41], rgba(255, 119, 103)) << "the level bar's filled part";

    editor.push({1, 0, 0, 0, 100, 115});
    editor.push({2, 0, 0, 0, 100, 115});
    editor.push({1, 0, 0, 0, 200, 115});
    editor.push({1, 0, 0, 0, 300, 115});
    editor.push({3, 0, 0, 0, 300, 115});
    EXPECT_TRUE(editor.handler->calls().empty()) << "nothing is delivered from the editor's thread";
    flush_host_notifications(*editor.bridge);
    const auto calls = editor.handler->calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls.front(), (HandlerCall{0, 0, 0.0}));
    EXPECT_EQ(calls[1].kind, 1);
    EXPECT_FLOAT_EQ(calls[1].value, 0.15f);
    EXPECT_FLOAT_EQ(calls[3].value, 0.65f);
    EXPECT_EQ(calls.back(), (HandlerCall{2, 0, 0.0}));
}

// Closing while a drag holds the Volume edit open: the thread ends after its pass and one wait, and
// the edit is closed with an end edit that the next flush delivers.
TEST(SurfaceEditor, CloseJoinsQuicklyAndEndsTheOpenEdit) {
    SurfaceEditor editor;
    ASSERT_TRUE(editor.attachment);
    editor.push({2, 0, 0, 0, 100, 115});
    editor.push({1, 0, 0, 0, 250, 115});
    const auto start = std::chrono::steady_clock::now();
    editor.attachment->close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));  // margin for a loaded machine
    const std::uint64_t frames = editor.host.frames();
    flush_host_notifications(*editor.bridge);
    const auto calls = editor.handler->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (HandlerCall{2, 0, 0.0}));
    editor.host.push({1, 0, 0, 0, 10, 10});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(editor.host.frames(), frames) << "no callback after close returned";
}

TEST(SurfaceEditor, ChangesResizeAndRescaleTheNextFrame) {
    SurfaceEditor editor;
    ASSERT_TRUE(editor.attachment);
    ASSERT_TRUE(editor.host.wait_for_frames(1));
    // A burst of resizes: the last one must win even past the channel's depth.
    for (std::uint32_t w = 900; w < 920; ++w) post_view_change(*editor.attachment, ViewChange::resize(w, 600));
    post_view_change(*editor.attachment, ViewChange::rescale(2.0f));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (editor.host.last_frame().width != 919 && std::chrono::steady_clock::now() < deadline) {
        editor.host.wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto frame = editor.host.last_frame();
    EXPECT_EQ(frame.width, 919u);
    EXPECT_EQ(frame.height, 600u);
    // At scale 2 the level bar starts at 80 pixels.
    EXPECT_EQ(frame.pixels[230 * 919 + 82], rgba(255, 119, 103));
}

// The host's theme reaches the engine at the next pass, and only then; the first pass always sets
// the flags with `first`.
TEST(SurfaceEditor, HostThemeReachesTheEngineOnce) {
    SurfaceEditor editor;
    ASSERT_TRUE(editor.attachment);
    ASSERT_TRUE(editor.host.wait_for_frames(1));
    editor.push({10, 0, 0, 0, 0, 0});
    editor.push({1, 0, 0, 0, 5, 5});
    editor.push({10, 1, 0, 0, 0, 0});
    editor.attachment->close();
    const std::vector<test_support::UiFlagsCall> expected{
        {true, ui_theme_keep}, {false, ui_theme_light}, {false, ui_theme_dark}};
    EXPECT_EQ(editor.binding.engine->flags_calls(), expected);
}

TEST(SurfaceEditor, RefusesSizesBeyondTheFrameLimits) {
    for (const auto& [w, h] : {std::pair{8193u, 10u}, std::pair{4097u, 4097u}, std::pair{0u, 10u}}) {
        SurfaceEditor editor(w, h);
        EXPECT_FALSE(editor.attachment) << w << " x " << h;
    }
}

}  // namespace
}  // namespace tarvel::vst
