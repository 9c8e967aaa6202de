#pragma once
// Files embedded into a program by the build (cmake/embed.cmake): each is a pair of C symbols,
// `<symbol>` (the bytes) and `<symbol>_size`. TARVEL_EMBEDDED declares the pair at namespace scope;
// embedded_bytes() views it; release_embedded_pages() lets the resident copy of bytes read once go.

#include <cstdint>
#include <span>

#define TARVEL_EMBEDDED(symbol)              \
    extern "C" const unsigned char symbol[]; \
    extern "C" const unsigned long long symbol##_size;

namespace tarvel::base {

inline std::span<const std::uint8_t> embedded_bytes(const unsigned char* data, unsigned long long size) {
    return {data, static_cast<std::size_t>(size)};
}

// Lets the process's resident copy of embedded bytes go once they have been read (a bank decoded
// into memory of its own): they are never-written pages of the program file, so a later read brings
// them back from it unchanged. Bytes outside a loaded object's read-only data (memory of the
// process's own making, whose pages would read back as zeros) are left as they are.
void release_embedded_pages(std::span<const std::uint8_t> bytes);

}  // namespace tarvel::base
