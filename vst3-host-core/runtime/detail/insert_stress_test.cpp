// The audio thread, the window thread and the plug-in's own edits meet on one hosted instance; run
// under ThreadSanitizer (the tsan preset) this shows the sharing is race-free.

#include <gtest/gtest.h>

#include <thread>

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "test-support/vst3-fixtures/plugin_classes.hpp"
#include "vst3-host-core/runtime/render.hpp"

namespace tarvel::vst3host {
namespace {

// Runs three threads against one hosted instance until the audio thread has had 200 blocks
// processed. The audio thread renders blocks and ends the run by clearing a shared flag; the other
// two loop on that flag, one sending edits through the component handler, the other saving state,
// listing presets, preparing again and changing mix and bypass. The shared objects are declared
// before the threads, so they outlive them.
TEST(InsertStress, AudioWindowAndEditorThreadsShareOneInstance) {
    auto loaded = vst3fixture::load_class(vst3fixture::fixture_bundle("fixture_instrument"));
    ASSERT_TRUE(loaded.module);
    auto instance = create_instance(loaded.module, loaded.descriptor, "Tarvel", 48000, 512);
    ASSERT_TRUE(instance);
    HostedInsert insert = share_instance(std::move(*instance));
    // Taken before any thread starts, so the editor thread can call the handler directly.
    ComPtr<HostComponentHandler> handler = insert.cell->instance->handler;
    std::atomic<bool> running{true};
    std::atomic<int> processed{0};
    std::atomic<int> busy{0};

    std::jthread audio([&] {
        std::vector<float> left(512), right(512), scratch_left(512), scratch_right(512);
        const InsertNote notes[] = {{0, 0.8f, 60, 0, 60, note_on_kind}, {256, 0.0f, 60, 0, 60, note_off_kind}};
        // Blocks the window thread keeps busy stay dry; go on until enough were really processed.
        for (std::int64_t block = 0; processed.load() < 200; ++block) {
            const HostBlockContext context{notes, {}, FixedClock{48000, 120, block * 512, block * 0.5, 4, 4, 1}};
            auto result = process_insert_with_scratch(insert, left, right, scratch_left, scratch_right, context);
            ASSERT_TRUE(result) << result.error().display();
            if (result->outcome == InsertOutcome::Processed) processed.fetch_add(1);
            if (result->outcome == InsertOutcome::Busy) busy.fetch_add(1);
        }
        running = false;
    });
    std::jthread editor([&] {
        for (int i = 0; running; ++i) {
            // Alternates between parameters 10 and 11, with values from 0 to 0.99.
            handler->performEdit(10 + i % 2, (i % 100) / 100.0);
            if (i % 50 == 0) handler->restartComponent(vst3::kParamValuesChanged);
        }
    });
    std::jthread window([&] {
        for (int i = 0; running; ++i) {
            EXPECT_TRUE(save_instance_state(insert));
            EXPECT_FALSE(list_presets(insert).empty());
            // Prepares with the same rate and block size, so the audio thread's 512-sample buffers
            // still fit.
            EXPECT_TRUE(prepare_insert(insert, 48000, 512));
            insert.wet_mix->store(i % 2 ? 1.0f : 0.5f, std::memory_order_relaxed);
            insert.bypass->store(i % 7 == 0, std::memory_order_relaxed);
        }
        insert.bypass->store(false);
    });
    // Joined before the count is read; the other two threads join when they go out of scope.
    audio.join();
    EXPECT_EQ(processed.load(), 200);
}

}  // namespace
}  // namespace tarvel::vst3host
