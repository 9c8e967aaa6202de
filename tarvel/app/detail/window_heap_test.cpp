#include "tarvel/app/window_heap.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

namespace tarvel::shell {
namespace {

// The allocator must see every call: the compiler may drop a malloc whose block nobody reads.
void* kept_malloc(std::size_t bytes) {
    void* block = std::malloc(bytes);
    asm volatile("" : : "r"(block) : "memory");
    return block;
}

std::size_t mapped_bytes() { return mallinfo2().hblkhd; }

enum Fault { none = 0, kept_in_heap = 1, mapped_after_free = 2, small_mapped = 4 };

// Once a 16 MiB block has been freed, glibc alone would give the next 2 MiB block from the heap,
// where freeing it leaves a resident hole; kept mapped, it is unmapped again when freed.
int faults_after_a_larger_block_is_freed(bool policy) {
    if (policy) keep_large_blocks_mapped();
    std::free(kept_malloc(16u << 20));
    constexpr std::size_t two_mib = 2u << 20;
    const std::size_t before = mapped_bytes();
    int faults = none;
    void* block = kept_malloc(two_mib);
    if (mapped_bytes() < before + two_mib) faults |= kept_in_heap;
    std::free(block);
    if (mapped_bytes() >= before + two_mib) faults |= mapped_after_free;
    void* small = kept_malloc(large_block_bytes / 2);
    if (mapped_bytes() >= before + large_block_bytes / 2) faults |= small_mapped;
    std::free(small);
    return faults;
}

TEST(WindowHeap, BlocksStayMappedAfterALargerOneIsFreed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#else
    // In a process of its own, started afresh: a heap that already holds a free block that large
    // gives it from there, and the other tests' threads allocate beside this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(faults_after_a_larger_block_is_freed(true)), testing::ExitedWithCode(none), "");
    // Without the policy the same blocks stay in the heap: the check above can see the fault.
    EXPECT_EXIT(std::exit(faults_after_a_larger_block_is_freed(false)), testing::ExitedWithCode(kept_in_heap), "");
#endif
}

}  // namespace
}  // namespace tarvel::shell
