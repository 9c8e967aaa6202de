/*
 * Converts bytes to padded Base64 text and back, moving three bytes at a time through a 24-bit
 * group of four 6-bit digits. Encoding indexes the alphabet, and decoding uses a reverse table
 * derived from it at compile time, so the two directions cannot drift apart. Decoding runs whole
 * groups in a tight loop and treats the last group separately, since padding is legal only there.
 * It stops at the first fault and returns its kind and offset, which to_string renders.
 */
#include "base-core/base64.hpp"

#include <array>

#include <fmt/format.h>

namespace tarvel::base {
namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t not_a_digit = 0xFF;

constexpr std::array<std::uint8_t, 256> digit_values = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_a_digit);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        // The cast to unsigned matters where char is signed: a byte of 0x80 or above would
        // otherwise become a negative index. The lookup in decode_base64 does the same.
        values[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return values;
}();

}  // namespace

std::string to_string(const Base64Error& error) {
    switch (error.kind) {
        case Base64Error::Kind::Length: return "Invalid Base64 length";
        case Base64Error::Kind::Character: return fmt::format("Invalid Base64 character at {}", error.at);
        case Base64Error::Kind::Padding: return fmt::format("Invalid Base64 padding at {}", error.at);
        case Base64Error::Kind::TrailingBits: return fmt::format("Invalid Base64 trailing bits at {}", error.at);
    }
    return "Invalid Base64";
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(alphabet[(group >> 6) & 63]);
        text.push_back(alphabet[group & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return text;
    // Missing bytes count as zero, so the unused low bits of the last digit are zero, as
    // decode_base64 demands. The single byte 0x66 gives digits 25 and 32, hence "Zg==".
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    text.push_back(alphabet[(group >> 18) & 63]);
    text.push_back(alphabet[(group >> 12) & 63]);
    text.push_back(rest == 2 ? alphabet[(group >> 6) & 63] : '=');
    text.push_back('=');
    return text;
}

std::expected<std::vector<std::uint8_t>, Base64Error> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::unexpected(Base64Error{Base64Error::Kind::Length});
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    const auto digit = [&](std::size_t at) { return digit_values[static_cast<std::uint8_t>(text[at])]; };
    // The guard keeps the subtraction from wrapping on empty text, which decodes to no bytes.
    const std::size_t full_end = text.empty() ? 0 : text.size() - 4;
    for (std::size_t at = 0; at < full_end; at += 4) {
        const std::uint8_t a = digit(at), b = digit(at + 1), c = digit(at + 2), d = digit(at + 3);
        if (((a | b | c | d) & 0xC0) != 0) {  // digits are below 64; the marker is not
            // Needs no upper bound, because the combined test has already shown that one of these
            // four characters is not a digit. Rescanning finds the first one for the error offset.
            for (std::size_t k = at;; ++k) {
                if (digit(k) == not_a_digit) {
                    const auto kind = text[k] == '=' ? Base64Error::Kind::Padding : Base64Error::Kind::Character;
                    return std::unexpected(Base64Error{kind, k});
                }
            }
        }
        const std::uint32_t group = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        bytes.push_back(static_cast<std::uint8_t>(group));
    }
    if (text.empty()) return bytes;

    // The last group alone may end in one or two "=".
    const std::size_t at = full_end;
    // Looks only at the last two characters. A misplaced "=" is still counted as a digit position
    // and fails below: "AB=C" reports padding at 2, and "A===" at 1.
    const std::size_t padding = text[at + 3] != '=' ? 0 : text[at + 2] != '=' ? 1 : 2;
    const std::size_t digits = 4 - padding;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < digits; ++k) {
        const std::uint8_t value = digit(at + k);
        if (value == not_a_digit) {
            const auto kind = text[at + k] == '=' ? Base64Error::Kind::Padding : Base64Error::Kind::Character;
            return std::unexpected(Base64Error{kind, at + k});
        }
        group |= std::uint32_t{value} << (18 - 6 * k);
    }
    // Bits below the last whole byte must be zero, or two texts would decode to the same bytes.
    const std::uint32_t stray_mask = padding == 2 ? 0xFFFF : padding == 1 ? 0xFF : 0;
    // With two "=" only the top 8 of 12 digit bits are kept. "Zh==" has 33 as its second digit,
    // which leaves bit 12 set, so it is rejected at offset 1, while "Zg==" passes.
    if ((group & stray_mask) != 0) {
        return std::unexpected(Base64Error{Base64Error::Kind::TrailingBits, at + digits - 1});
    }
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
    return bytes;
}

}  // namespace tarvel::base
