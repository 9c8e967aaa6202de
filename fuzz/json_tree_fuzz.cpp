// Feeds arbitrary bytes to the JSON tree's scanner and to nlohmann-json's parser: whatever the
// scanner reads must read the same way through nlohmann, and it may refuse what nlohmann reads only
// for a NUL byte (nlohmann takes it for the end of the text) or for nesting deeper than the tree
// allows; the tree as a whole must read as the scanner does.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base-core/json_scanner.hpp"
#include "test-support/json/json_events.hpp"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using tarvel::test_support::json_tree_events;
    const std::string expected = tarvel::test_support::nlohmann_json_events(bytes);
    const std::string scanned = json_tree_events(tarvel::base::detail::scan_json_tree(bytes));
    const bool may_refuse_more = bytes.find('\0') != std::string_view::npos ||
                                 std::ranges::count_if(bytes, [](char c) { return c == '[' || c == '{'; }) >
                                     static_cast<std::ptrdiff_t>(tarvel::base::max_json_depth);
    check(scanned == expected || (scanned == "refused" && may_refuse_more));
    const auto tree = tarvel::base::parse_json_tree(bytes);
    check(json_tree_events(tree ? std::optional(*tree) : std::nullopt) == scanned);
    return 0;
}
