#include "base-core/embedded.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>

namespace tarvel::base {
namespace {

constexpr std::size_t page_bytes = 4096;

// Four pages of the test program's read-only data, as the build lays out embedded files.
struct ReadOnlyPages {
    std::array<std::uint8_t, 4 * page_bytes> bytes;
};
constexpr ReadOnlyPages make_pages() {
    ReadOnlyPages pages{};
    for (std::size_t i = 0; i < pages.bytes.size(); ++i) pages.bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return pages;
}
alignas(page_bytes) constexpr ReadOnlyPages read_only = make_pages();

// Whether this process has the page mapped in (the pagemap entry's "present" bit).
bool resident(const void* at) {
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    std::uint64_t entry = 0;
    const auto offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(at) / page_bytes * sizeof entry);
    const bool read = pagemap >= 0 && ::pread(pagemap, &entry, sizeof entry, offset) == sizeof entry;
    if (pagemap >= 0) ::close(pagemap);
    return read && (entry >> 63) != 0;
}

// Reads every byte for real: the compiler would fold a sum over constant data.
unsigned sum(std::span<const std::uint8_t> bytes) {
    const volatile std::uint8_t* at = bytes.data();
    unsigned total = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) total += at[i];
    return total;
}

TEST(EmbeddedBytes, ReleasedPagesLeaveAndReadBackUnchanged) {
    if (::sysconf(_SC_PAGESIZE) != static_cast<long>(page_bytes)) GTEST_SKIP() << "another page size";
    const std::span<const std::uint8_t> bytes(read_only.bytes);
    const unsigned before = sum(bytes);
    ASSERT_TRUE(resident(bytes.data() + page_bytes));
    // A span that starts and ends inside pages: only the two whole pages between go.
    release_embedded_pages(bytes.subspan(page_bytes / 2, 3 * page_bytes));
    EXPECT_TRUE(resident(bytes.data()));
    EXPECT_FALSE(resident(bytes.data() + page_bytes));
    EXPECT_FALSE(resident(bytes.data() + 2 * page_bytes));
    EXPECT_TRUE(resident(bytes.data() + 3 * page_bytes));
    EXPECT_EQ(sum(bytes), before);
    EXPECT_EQ(before, sum(make_pages().bytes));
}

TEST(EmbeddedBytes, PagesOfTheProcesssOwnMakingAreKept) {
    if (::sysconf(_SC_PAGESIZE) != static_cast<long>(page_bytes)) GTEST_SKIP() << "another page size";
    const auto heap = std::make_unique<ReadOnlyPages>(make_pages());
    release_embedded_pages(heap->bytes);
    EXPECT_EQ(sum(heap->bytes), sum(read_only.bytes)) << "the heap's pages would have read back as zeros";
}

}  // namespace
}  // namespace tarvel::base
