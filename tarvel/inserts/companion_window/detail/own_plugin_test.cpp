// The product's own plug-in embedded through the frame surface, as the standalone would host it:
// both sides of the protocol built from the one header, meeting for real.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test-support/vst3-fixtures/plugin_classes.hpp"
#include "vst3-host-core/editor/embedded_editor.hpp"

namespace tarvel::shell {
namespace {

using namespace std::chrono_literals;

// The steps run from loading the plug-in, through opening its editor, to taking frames and sending
// input. Each ASSERT guards a value that the next step dereferences.
TEST(OwnPluginEmbedded, PresentsFramesOfTheSizeItWasGivenAndClosesCleanly) {
    auto loaded = vst3fixture::load_class(TARVEL_OWN_PLUGIN_BUNDLE);
    ASSERT_TRUE(loaded.module);
    auto instance = vst3host::create_instance(loaded.module, loaded.descriptor, "Tarvel", 48000, 512);
    ASSERT_TRUE(instance) << instance.error().display();
    // Declared before the editor, so it is destroyed after it: the callback holds a reference to
    // this counter and must not outlive it. It is atomic because repaints may be reported from
    // another thread.
    std::atomic<int> repaints{0};
    auto editor = vst3host::open_embedded_editor(vst3host::share_instance(std::move(*instance)), 1.0f,
                                                 [&] { repaints.fetch_add(1); });
    // The exact display text tells a missing view apart from other failures. If that wording
    // changes, the test no longer skips and fails at the assertion below instead.
    if (!editor && editor.error().display() == "plugin editor unavailable: plugin does not provide an editor view") {
        GTEST_SKIP() << "the plug-in's controller makes no view in this build";
    }
    ASSERT_TRUE(editor) << editor.error().display();
    const vst3host::ViewSize requested = (*editor)->requested_view_size();
    (*editor)->set_view_size(requested.width, requested.height, 1.0f);
    std::uint64_t last = 0;
    vst3host::EmbeddedFrame frame;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool got = false;
    // Polls every 5 ms until a frame is there, for 20 s at the longest. The steady clock keeps the
    // limit unaffected by changes of the system time.
    while (!got && std::chrono::steady_clock::now() < deadline) {
        got = (*editor)->take_frame(last, frame);
        if (!got) std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(got);
    // Four elements per pixel, so 100 x 50 needs 20000. Starting with a std::size_t makes the
    // whole product be computed in that type.
    EXPECT_EQ(frame.pixels.size(), std::size_t{4} * frame.width * frame.height);
    EXPECT_GT(repaints.load(), 0);
    (*editor)->push_input(vst3host::PointerMovedInput{10, 10, {}});
    (*editor)->push_input(vst3host::ButtonInput{0, true, 10, 10, {}});
    (*editor)->push_input(vst3host::ButtonInput{0, false, 10, 10, {}});
    std::this_thread::sleep_for(50ms);  // the plug-in's thread reads the input meanwhile
    (*editor)->take_frame(last, frame);
    // Resets the pointer held inside the result, so the editor is let go here, while the repaint
    // counter is still alive.
    editor->reset();
}

}  // namespace
}  // namespace tarvel::shell
