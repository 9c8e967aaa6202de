#pragma once
// Text rules shared by every model: "blank" means empty after trimming Unicode white space at both
// ends, and identifier limits count Unicode scalar values, not bytes. Input is UTF-8; bytes that are
// not valid UTF-8 are never white space and count as one character each.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::base {

[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);
[[nodiscard]] bool is_blank(std::string_view text);
[[nodiscard]] std::size_t unicode_scalar_count(std::string_view text);
// The words between runs of Unicode white space, in order; empty for blank text.
[[nodiscard]] std::vector<std::string_view> split_unicode_whitespace(std::string_view text);
// True when every byte belongs to a well-formed UTF-8 sequence: text that JSON can carry.
[[nodiscard]] bool is_valid_utf8(std::string_view text);
// True when the text holds a C0 or C1 control character (below U+0020, or U+007F to U+009F),
// which a display name must never carry.
[[nodiscard]] bool contains_control_character(std::string_view text);
// Equal when only the case of ASCII letters differs (vendor names, attribute words).
[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// One well-formed UTF-8 sequence at the front of a non-empty `text`: its scalar and byte length;
// empty for a malformed, overlong or surrogate sequence.
struct DecodedScalar {
    char32_t scalar;
    std::size_t length;
};
[[nodiscard]] std::optional<DecodedScalar> decode_utf8_front(std::string_view text);

// Appends one Unicode scalar value as UTF-8.
void append_utf8(std::string& out, char32_t scalar);

}  // namespace tarvel::base
