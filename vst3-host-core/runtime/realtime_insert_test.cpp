// The audio thread's insert path allocates nothing: every allocation made while a block is processed
// through the try-lock wrapper is counted here.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "test-support/vst3-fixtures/plugin_classes.hpp"
#include "vst3-host-core/runtime/render.hpp"

namespace {

thread_local bool counting = false;
std::atomic<int> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The library's nothrow allocations (std::stable_sort's buffer) must come from the same heap as the
// delete above frees into.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tarvel::vst3host {
namespace {

TEST(RealtimeInsert, TheTryLockPathAllocatesNothing) {
    for (const char* fixture : {"fixture_gain", "fixture_instrument"}) {
        SCOPED_TRACE(fixture);
        auto loaded = vst3fixture::load_class(vst3fixture::fixture_bundle(fixture));
        ASSERT_TRUE(loaded.module);
        auto instance = create_instance(loaded.module, loaded.descriptor, "Tarvel", 48000, 512);
        ASSERT_TRUE(instance);
        HostedInsert insert = share_instance(std::move(*instance));
        std::vector<float> left(512, 0.1f), right(512, 0.1f), scratch_left(512), scratch_right(512);
        const InsertNote notes[] = {{0, 0.8f, 60, 0, 60, note_on_kind}, {300, 0.0f, 60, 0, 60, note_off_kind}};
        const HostBlockContext context{notes, {}, FixedClock{48000, 120, 0, 0, 4, 4, 1}};
        insert.wet_mix->store(0.5f);
        for (int round = 0; round < 3; ++round) {
            insert.cell->instance->handler->performEdit(0, 0.5);  // edits arrive from the UI side
            counting = true;
            auto result = process_insert_with_scratch(insert, left, right, scratch_left, scratch_right, context);
            counting = false;
            ASSERT_TRUE(result);
            EXPECT_EQ(result->outcome, InsertOutcome::Processed);
        }
        EXPECT_EQ(allocations.load(), 0);
        // The offline wrapper's dry copies are allocations, which shows the count sees them.
        counting = true;
        ASSERT_TRUE(process_insert(insert, left, right, context));
        counting = false;
        EXPECT_GT(allocations.exchange(0), 0);
    }
}

}  // namespace
}  // namespace tarvel::vst3host
