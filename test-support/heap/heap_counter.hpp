#pragma once
// Interposes malloc, calloc, realloc, free and the aligned allocators of the C library, so that a
// test can count every heap call made inside a window: C++ new, and C libraries such as FluidSynth,
// all pass through them.

#include <cstddef>

namespace tarvel::test_support {

// What this build counts: AddressSanitizer owns the allocator, ThreadSanitizer the allocator and the
// locks (interposing them would hide locks from its race detection). Uncounted calls stay at 0.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool counts_heap_calls = false;
#else
inline constexpr bool counts_heap_calls = true;
#endif
#if defined(__SANITIZE_THREAD__)
inline constexpr bool counts_lock_calls = false;
#else
inline constexpr bool counts_lock_calls = true;
#endif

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
