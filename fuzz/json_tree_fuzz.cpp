// Feeds arbitrary bytes to the JSON tree's scanner and to nlohmann-json's parser: whatever the
// scanner reads must read the same way through nlohmann (the scanner refuses more, never less: a
// text it refuses goes on to nlohmann's parser), and the tree as a whole must read as nlohmann does.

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
    check(scanned == "refused" || scanned == expected);
    const auto tree = tarvel::base::parse_json_tree(bytes);
    check(json_tree_events(tree ? std::optional(*tree) : std::nullopt) == expected);
    return 0;
}
