#pragma once
// The JSON tree's fast path: one pass over the bytes with no token buffer, each container's children
// gathered on a shared stack and moved into one exactly sized vector. It accepts what nlohmann-json
// accepts (RFC 8259: strict UTF-8, paired surrogate escapes, numbers that fit a double) within the
// tree's depth, value and duplicate-key rules, save a NUL byte after the value, which nlohmann takes
// for the end of the text; it says only yes or no: a refused text is read again by nlohmann's parser,
// which words the reason.

#include <optional>
#include <string_view>
#include <vector>

#include "base-core/json_tree.hpp"

namespace tarvel::base::detail {

[[nodiscard]] std::optional<JsonValue> scan_json_tree(std::string_view bytes);

// Whether two members of an object share a key.
[[nodiscard]] bool has_duplicate_key(const std::vector<JsonMember>& members);

// True when a number whose float conversion overflowed or underflowed is at least 1 in magnitude:
// its first significant digit stands at or above the units place once the exponent is applied.
[[nodiscard]] bool magnitude_at_least_one(std::string_view number_text);

}  // namespace tarvel::base::detail
