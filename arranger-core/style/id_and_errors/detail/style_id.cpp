/*
 * Checks text against the style id rule and turns valid text into a StyleId. Parsing leaves the
 * rule to the validator, so both accept the same texts and report the same error.
 */
#include "arranger-core/style/id_and_errors/style_id.hpp"

#include <fmt/format.h>

namespace tarvel::arranger {

namespace {

// Plain range tests do not depend on the locale, and they reject the bytes of non-ASCII letters
// whether char is signed or not.
bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_id_tail_char(char c) { return is_lower_letter(c) || is_digit(c) || c == '.' || c == '_' || c == '-'; }

}  // namespace

std::string debug_text(const StyleId& id) { return fmt::format("StyleId(\"{}\")", id.text); }

std::expected<void, StyleRegistryError> validate_style_id(std::string_view text) {
    // The empty test must come first, since front() on an empty view is undefined.
    if (text.empty() || text.size() > max_style_id_bytes || !is_lower_letter(text.front())) {
        return std::unexpected(invalid_style_id_error(text));
    }
    // The first character has already been checked. For a one-letter id such as "a" the rest is
    // empty and the loop does not run.
    for (char c : text.substr(1)) {
        if (!is_id_tail_char(c)) return std::unexpected(invalid_style_id_error(text));
    }
    return {};
}

std::expected<StyleId, StyleRegistryError> parse_style_id(std::string_view text) {
    // The text is copied before it is checked, so a rejected id costs the copy too.
    StyleId id{std::string(text)};
    if (auto valid = validate_style_id(id.text); !valid) return std::unexpected(valid.error());
    return id;
}

}  // namespace tarvel::arranger
