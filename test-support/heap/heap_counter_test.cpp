#include "test-support/heap/heap_counter.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarvel::test_support {
namespace {

void* volatile escaped = nullptr;  // keeps the compiler from pairing away the calls below

// The allocation tests prove nothing unless the counter sees C and C++ heap calls alike.
TEST(HeapCallCounter, SeesMallocNewAndFree) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer owns malloc";
#endif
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
