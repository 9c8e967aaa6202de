#pragma once
// Base64 with the standard alphabet ("+", "/") and "=" padding. Saved plug-in states travel in
// documents this way; decoding is strict (length a multiple of four, canonical padding, no stray
// bits in the last character) so that one state has exactly one text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::base {

// Why a text is not canonical Base64; `at` is the byte offset of the offending character.
struct Base64Error {
    enum class Kind : std::uint8_t { Length, Character, Padding, TrailingBits };
    Kind kind;
    std::size_t at = 0;

    bool operator==(const Base64Error&) const = default;
};

// "Invalid Base64 length", "Invalid Base64 character at 5", ...
[[nodiscard]] std::string to_string(const Base64Error& error);

// The padded text of `bytes`.
[[nodiscard]] std::string encode_base64(std::span<const std::uint8_t> bytes);

// The bytes of a canonical padded text.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Base64Error> decode_base64(std::string_view text);

// The verdict of decode_base64 without keeping the bytes.
[[nodiscard]] std::expected<void, Base64Error> check_base64(std::string_view text);

}  // namespace tarvel::base
