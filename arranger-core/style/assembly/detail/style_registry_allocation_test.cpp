// Looking a style up must not allocate: the session worker looks styles up on every edit, and the
// registry is shared read-only. This program counts global allocations around the look-ups.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "arranger-core/style/assembly/style_registry.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};

}  // namespace

// The nothrow forms are replaced too (std::stable_sort takes its buffer through one): a sanitizer's
// runtime supplies any form left out, and its block would come back to this free().
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size) {
    if (void* memory = operator new(size, std::nothrow)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace tarvel::arranger {
namespace {

TEST(StyleRegistryLookup, FindsRegisteredAndCompatibilityStylesWithoutAllocating) {
    const StyleRegistry& registry = global_style_registry();  // built outside the counted window
    const StyleId metal{"alternative-metal"};
    allocations = 0;
    counting = true;
    // Ids longer than the small-string buffer, so that copying one into a key would allocate.
    const bool found_registered = lookup_style(registry, std::string_view("progressive-metal")).has_value();
    const bool found_compatibility = lookup_style(registry, std::string_view("jazz-two-feel")).has_value();
    const bool found_by_id = lookup_style(registry, metal).has_value();
    counting = false;
    EXPECT_TRUE(found_registered);
    EXPECT_TRUE(found_compatibility);
    EXPECT_TRUE(found_by_id);
    EXPECT_EQ(allocations.load(), 0u);
}

}  // namespace
}  // namespace tarvel::arranger
