#include "test-support/heap/heap_counter.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <cstdlib>

namespace tarvel::test_support {
namespace {

void* volatile escaped = nullptr;  // keeps the compiler from pairing away the calls below

// The allocation tests prove nothing unless the counter sees C and C++ heap calls alike.
TEST(HeapCallCounter, SeesMallocNewAndFree) {
    if (!counts_heap_calls) GTEST_SKIP() << "the sanitizer owns malloc";
    std::size_t calls = 0;
    {
        const HeapCallCounter counter;
        escaped = std::malloc(32);
        std::free(escaped);
        escaped = new int(3);
        delete static_cast<int*>(escaped);
        calls = counter.calls();
    }
    EXPECT_EQ(calls, 4u);
}

}  // namespace
}  // namespace tarvel::test_support

namespace tarvel::test_support {
namespace {

TEST(ThreadCounting, SeesOnlyTheArmedThread) {
    reset_armed_counts();
    std::mutex mutex;
    std::thread other([&] {
        std::lock_guard lock(mutex);
        delete new int(1);
    });
    other.join();
    EXPECT_EQ(armed_lock_calls(), 0u);
    arm_thread_counting();
    { std::lock_guard lock(mutex); }
    escaped = new int(2);
    delete static_cast<int*>(escaped);
    disarm_thread_counting();
    if (counts_lock_calls) {
        EXPECT_EQ(armed_lock_calls(), 1u);
    }
    if (counts_heap_calls) {
        EXPECT_EQ(armed_heap_calls(), 2u);
    }
}

}  // namespace
}  // namespace tarvel::test_support
