#pragma once
// A hint for the few large buffers a bank load writes once, front to back, on first touch (the
// reconstructed SF2, the bank's sample points): on large pages such a buffer costs a few hundred
// page faults fewer per megabyte. The kernel may ignore it; nothing depends on it.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace tarvel::synth {

inline constexpr std::uintptr_t large_page = std::uintptr_t{2} << 20;

inline void ask_for_large_pages(const void* at, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t begin = (start + large_page - 1) & ~(large_page - 1);
    const std::uintptr_t end = (start + bytes) & ~(large_page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace tarvel::synth
