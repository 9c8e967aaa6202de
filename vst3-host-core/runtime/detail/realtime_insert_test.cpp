// The audio thread's insert path takes no heap call and no lock: everything the calling thread does
// while a block is processed through the try-lock wrapper is counted here.

#include <gtest/gtest.h>

#include "test-support/heap/heap_counter.hpp"
#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "test-support/vst3-fixtures/plugin_classes.hpp"
#include "vst3-host-core/runtime/render.hpp"

namespace tarvel::vst3host {
namespace {

TEST(RealtimeInsert, TheTryLockPathNeitherAllocatesNorLocks) {
    for (const char* fixture : {"fixture_gain", "fixture_instrument"}) {
        SCOPED_TRACE(fixture);
        auto loaded = vst3fixture::load_class(vst3fixture::fixture_bundle(fixture));
        ASSERT_TRUE(loaded.module);
        vst3fixture::FixtureControl* control = vst3fixture::loaded_control(fixture);
        ASSERT_NE(control, nullptr);
        control->misbehave.quiet = true;  // the fixture's own records take a lock
        auto instance = create_instance(loaded.module, loaded.descriptor, "Tarvel", 48000, 512);
        ASSERT_TRUE(instance);
        HostedInsert insert = share_instance(std::move(*instance));
        std::vector<float> left(512, 0.1f), right(512, 0.1f), scratch_left(512), scratch_right(512);
        const InsertNote notes[] = {{0, 0.8f, 60, 0, 60, note_on_kind}, {300, 0.0f, 60, 0, 60, note_off_kind}};
        const HostBlockContext context{notes, {}, FixedClock{48000, 120, 0, 0, 4, 4, 1}};
        insert.wet_mix->store(0.5f);
        test_support::reset_armed_counts();
        for (int round = 0; round < 3; ++round) {
            insert.cell->instance->handler->performEdit(0, 0.5);  // edits arrive from the UI side
            test_support::arm_thread_counting();
            auto result = process_insert_with_scratch(insert, left, right, scratch_left, scratch_right, context);
            test_support::disarm_thread_counting();
            ASSERT_TRUE(result);
            EXPECT_EQ(result->outcome, InsertOutcome::Processed);
        }
        EXPECT_EQ(test_support::armed_heap_calls(), 0u);
        EXPECT_EQ(test_support::armed_lock_calls(), 0u);
        // The offline wrapper waits for the lock and makes dry copies, which shows the counts see both.
        test_support::arm_thread_counting();
        ASSERT_TRUE(process_insert(insert, left, right, context));
        test_support::disarm_thread_counting();
        if (test_support::counts_heap_calls) {
            EXPECT_GT(test_support::armed_heap_calls(), 0u);
        }
        if (test_support::counts_lock_calls) {
            EXPECT_GT(test_support::armed_lock_calls(), 0u);
        }
        control->misbehave.quiet = false;
    }
}

}  // namespace
}  // namespace tarvel::vst3host
