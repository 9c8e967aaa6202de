#pragma once
// The name of a style: 1 to 64 bytes, a lowercase ASCII letter first, then lowercase letters, digits,
// '.', '_' or '-'. Manifests carry the id as a plain owned text so that validation can judge (and
// report) a bad one; parse_style_id is the way to an id known to be good.

#include <compare>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "arranger-core/style/id_and_errors/style_registry_error.hpp"

namespace tarvel::arranger {

inline constexpr std::size_t max_style_id_bytes = 64;

// An owned style id text; equal and ordered by its bytes.
struct StyleId {
    std::string text;

    [[nodiscard]] std::string_view view() const { return text; }

    bool operator==(const StyleId&) const = default;
    auto operator<=>(const StyleId&) const = default;
};

// Orders ids and plain texts alike, so maps keyed by StyleId can be searched with a string_view
// without building an id (and so without allocating).
struct StyleIdLess {
    using is_transparent = void;
    bool operator()(const StyleId& a, const StyleId& b) const { return a.text < b.text; }
    bool operator()(const StyleId& a, std::string_view b) const { return std::string_view(a.text) < b; }
    bool operator()(std::string_view a, const StyleId& b) const { return a < std::string_view(b.text); }
};

// "StyleId(\"rock\")"
[[nodiscard]] std::string debug_text(const StyleId& id);

// Applies the id rule; a failure is InvalidStyleId carrying a copy of the whole text.
[[nodiscard]] std::expected<void, StyleRegistryError> validate_style_id(std::string_view text);

// An owned id from a text that passes the id rule.
[[nodiscard]] std::expected<StyleId, StyleRegistryError> parse_style_id(std::string_view text);

}  // namespace tarvel::arranger
