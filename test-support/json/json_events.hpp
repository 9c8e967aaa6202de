#pragma once
// A JSON text as a list of events, one per line ("{", "k name", "u 7", "f 2.50", "s text", "]" ...),
// read by nlohmann-json's parser or written out from our tree, so the two readings compare as texts.

#include <optional>
#include <string>
#include <string_view>

#include "base-core/json_tree.hpp"

namespace tarvel::test_support {

// nlohmann's events for the text, or "refused" when it refuses it. An object with a key twice is
// refused too: that rule is our tree's, on top of JSON.
[[nodiscard]] std::string nlohmann_json_events(std::string_view text);

// The events of a tree, or "refused" for none.
[[nodiscard]] std::string json_tree_events(const std::optional<base::JsonValue>& tree);

}  // namespace tarvel::test_support
