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

}  // namespace tarvel::test_support
