#pragma once
// Interposes malloc, calloc, realloc, free and the aligned allocators of the C library, so that a
// test can count every heap call made inside a window: C++ new, and C libraries such as FluidSynth,
// all pass through them.

#include <cstddef>

namespace tarvel::test_support {

// Heap calls (allocations and frees) seen between construction and `calls()`, on any thread.
class HeapCallCounter {
public:
    HeapCallCounter();
    ~HeapCallCounter();
    HeapCallCounter(const HeapCallCounter&) = delete;
    HeapCallCounter& operator=(const HeapCallCounter&) = delete;
    [[nodiscard]] std::size_t calls() const;
};

// Heap calls and mutex locks made by the calling thread while it is armed, for tests that show a
// real-time thread allocates, frees and locks nothing while other threads go on as they like.
// Arming touches only a thread-local flag, so it may wrap a single callback.
void arm_thread_counting();
void disarm_thread_counting();
// Totals over every thread that was armed, since the last reset.
[[nodiscard]] std::size_t armed_heap_calls();
[[nodiscard]] std::size_t armed_lock_calls();
void reset_armed_counts();

}  // namespace tarvel::test_support
