// The plug-in's thread presents, reads and waits while the UI takes frames, pushes input, resizes
// and closes: run under the tsan preset, it shows the surface's locks and flags keep them apart, and
// that nothing reaches the view once it was removed.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test-support/vst3-fixtures/fixture_test.hpp"
#include "vst3-host-core/editor/embedded_editor.hpp"

namespace tarvel::vst3host {
namespace {

using namespace std::chrono_literals;

class EmbeddedEditorStress : public vst3fixture::FixturePlugInTest {};

TEST_F(EmbeddedEditorStress, PluginThreadsAndTheUiShareTheSurface) {
    use("fixture_editor");
    auto instance = create_instance(loaded.module, loaded.descriptor, "Tarvel", 48000, 512);
    ASSERT_TRUE(instance);
    const HostedInsert insert = share_instance(std::move(*instance));
    for (int round = 0; round < 8; ++round) {
        std::atomic<int> repaints{0};
        auto opened = open_embedded_editor(insert, 1.0f, [&] { repaints.fetch_add(1, std::memory_order_relaxed); });
        ASSERT_TRUE(opened);
        EmbeddedEditor& editor = **opened;
        // A second plug-in thread beside the view's own presenter, as a plug-in with two may have.
        std::jthread second([&editor](std::stop_token stop) {
            const auto& d = editor.descriptor();
            std::vector<std::uint8_t> pixels(4 * 32 * 16, 0x40);
            vst3::SurfaceInputEvent events[16];
            while (!stop.stop_requested()) {
                d.present(d.context, pixels.data(), 32, 16);
                d.read_events(d.context, events, 16);
                d.set_cursor(d.context, 3);
                d.wait(d.context, 5);
            }
        });
        std::uint64_t last = 0;
        EmbeddedFrame frame;
        const auto until = std::chrono::steady_clock::now() + 30ms;
        for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
            editor.take_frame(last, frame);
            editor.push_input(PointerMovedInput{float(i), 1, {}});
            editor.push_input(KeyInput{vst3::SurfaceKey::A, (i % 2) == 0, {}});
            if (i % 16 == 0) editor.set_view_size(600 + i % 50, 400, 1.0f + (i % 3) * 0.5f);
            if (i % 32 == 0) editor.set_view_focus((i / 32) % 2 == 0);
            (void)editor.cursor();
            (void)editor.requested_view_size();
        }
        editor.close();  // while both plug-in threads still run
        second.request_stop();
        second.join();
        opened->reset();
        EXPECT_EQ(control->late_view_calls.load(), 0);
        EXPECT_EQ(control->live_views.load(), 0);
    }
    EXPECT_GT(control->frames_presented.load(), 0);
}

}  // namespace
}  // namespace tarvel::vst3host
