/*
 * Counts heap calls and mutex locks by defining the C library's own function names and passing
 * each call on to the real implementation. note_call feeds two separate tallies: a process-wide
 * one that runs while a HeapCallCounter is alive, and one for threads that have armed themselves,
 * so a single call can raise both. Locks are tallied for armed threads alone. The armed totals
 * carry over from one window to the next until reset_armed_counts() clears them.
 */
#include "test-support/heap/heap_counter.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> heap_calls{0};
std::atomic<std::size_t> thread_heap_calls{0};
std::atomic<std::size_t> thread_lock_calls{0};
// Initial-exec TLS of a plain flag: reading it inside malloc allocates nothing.
thread_local bool thread_armed = false;

// May be unused because the sanitizer builds compile out the allocator functions that call it.
// Relaxed order is enough: the atomic additions lose no call, and no other data depends on them.
[[maybe_unused]] void note_call() {
    if (counting.load(std::memory_order_relaxed)) heap_calls.fetch_add(1, std::memory_order_relaxed);
    if (thread_armed) thread_heap_calls.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// The sanitizers interpose the allocator themselves; under them nothing is counted and the
// allocation tests skip.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
// The C library's own entry points; calling malloc from the malloc below would recurse without
// end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
}

extern "C" {
void* malloc(std::size_t size) {
    note_call();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    note_call();
    return __libc_calloc(count, size);
}
void* realloc(void* memory, std::size_t size) {
    note_call();
    return __libc_realloc(memory, size);
}
void free(void* memory) {
    // Freeing null releases nothing, so it is not counted.
    if (memory) note_call();
    __libc_free(memory);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note_call();
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    note_call();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    note_call();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;
}
}
#endif

// Locks are counted but under ThreadSanitizer, which must see them itself; the real function is
// found behind this one.
#if !defined(__SANITIZE_THREAD__)
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    using Lock = int (*)(pthread_mutex_t*);
    // RTLD_NEXT skips this definition; a plain lookup could return this very function.
    static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (thread_armed) thread_lock_calls.fetch_add(1, std::memory_order_relaxed);
    return real(mutex);
}
#endif

namespace tarvel::test_support {

void arm_thread_counting() { thread_armed = true; }
void disarm_thread_counting() { thread_armed = false; }
std::size_t armed_heap_calls() { return thread_heap_calls.load(); }
std::size_t armed_lock_calls() { return thread_lock_calls.load(); }
void reset_armed_counts() {
    thread_heap_calls = 0;
    thread_lock_calls = 0;
}

// Count and switch are shared by the whole process, so keep one counter alive at a time: a second
// would zero the first one's count, and its destructor would stop both.
HeapCallCounter::HeapCallCounter() {
    heap_calls = 0;
    counting = true;
}

HeapCallCounter::~HeapCallCounter() { counting = false; }

std::size_t HeapCallCounter::calls() const { return heap_calls.load(); }

}  // namespace tarvel::test_support
