/*
 * Turns bytes into padded Base64 text and back, refusing text that the encoder would not have
 * produced. A lookup table built at compile time from the alphabet maps characters back to digits.
 * Decoding and checking share one template that validates a group of four characters and hands its
 * bytes to a callback: one caller collects them, the other drops them, so both reach the same
 * verdict on a text. A failure comes back as a value with a kind and, except for a bad length, the
 * position of the offending character.
 */
#include "base-core/base64.hpp"

#include <array>

#include <fmt/format.h>

namespace tarvel::base {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Has its two top bits set, which no digit from 0 to 63 has, so OR-ing several table values
// together still reveals it.
constexpr std::uint8_t not_a_digit = 0xFF;

// Indexed by the unsigned value of a character. "=" is not in the alphabet, so it maps to the
// marker as well and needs no case of its own in the fast loop.
constexpr std::array<std::uint8_t, 256> digit_values = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_a_digit);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return values;
}();

}  // namespace

std::string to_string(const Base64Error& error) {
    switch (error.kind) {
        case Base64Error::Kind::Length:
            return "Invalid Base64 length";
        case Base64Error::Kind::Character:
            return fmt::format("Invalid Base64 character at {}", error.at);
        case Base64Error::Kind::Padding:
            return fmt::format("Invalid Base64 padding at {}", error.at);
        case Base64Error::Kind::TrailingBits:
            return fmt::format("Invalid Base64 trailing bits at {}", error.at);
    }
    return "Invalid Base64";
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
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
    // One or two bytes are left, and the missing ones count as zero bits. "f" is 0x66, which
    // splits into the digits 25 and 32, so the text is "Zg==".
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    text.push_back(alphabet[(group >> 18) & 63]);
    text.push_back(alphabet[(group >> 12) & 63]);
    text.push_back(rest == 2 ? alphabet[(group >> 6) & 63] : '=');
    text.push_back('=');
    return text;
}

namespace {

// Decodes a canonical padded text, handing each byte to `emit`; shared by decoding and checking.
template <typename Emit>
std::expected<void, Base64Error> decode_into(std::string_view text, Emit emit) {
    if (text.size() % 4 != 0) return std::unexpected(Base64Error{Base64Error::Kind::Length});
    const auto digit = [&](std::size_t at) { return digit_values[static_cast<std::uint8_t>(text[at])]; };
    // Tells an "=" in the wrong place from a foreign character, so the caller can name the
    // mistake.
    const auto bad_digit = [&](std::size_t at) {
        const auto kind = text[at] == '=' ? Base64Error::Kind::Padding : Base64Error::Kind::Character;
        return std::unexpected(Base64Error{kind, at});
    };
    // Must come before the subtraction below, which would wrap around for an empty text.
    if (text.empty()) return {};
    const std::size_t last = text.size() - 4;
    for (std::size_t at = 0; at < last; at += 4) {
        const std::uint8_t a = digit(at), b = digit(at + 1), c = digit(at + 2), d = digit(at + 3);
        if (((a | b | c | d) & 0xC0) != 0) {  // digits are below 64; the marker is not
            // At least one of the four is the marker, so the search stops inside this group. In
            // "Zg==Zm8=" it stops at 2, an "=" before the last group.
            std::size_t k = at;
            while (digit(k) != not_a_digit) ++k;
            return bad_digit(k);
        }
        const std::uint32_t group = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
        emit(static_cast<std::uint8_t>(group >> 16));
        emit(static_cast<std::uint8_t>(group >> 8));
        emit(static_cast<std::uint8_t>(group));
    }

    // The last group alone may end in one or two "=".
    const std::size_t padding = text[last + 3] != '=' ? 0 : text[last + 2] != '=' ? 1 : 2;
    // Only these are looked up, so an "=" among them is an error: "Z===" counts two as padding and
    // fails at 1, while "Zm=v" counts none and fails at 2.
    const std::size_t digits = 4 - padding;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < digits; ++k) {
        const std::uint8_t value = digit(last + k);
        if (value == not_a_digit) return bad_digit(last + k);
        group |= std::uint32_t{value} << (18 - 6 * k);
    }
    // Bits below the last whole byte must be zero, or two texts would decode to the same bytes.
    const std::uint32_t stray_mask = padding == 2 ? 0xFFFF : padding == 1 ? 0xFF : 0;
    if ((group & stray_mask) != 0) {
        // Names the last digit, which holds the stray bits: in "Zh==" the "h" is 33, whose low
        // four bits are 0001, so the position is 1.
        return std::unexpected(Base64Error{Base64Error::Kind::TrailingBits, last + digits - 1});
    }
    emit(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) emit(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) emit(static_cast<std::uint8_t>(group));
    return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Base64Error> decode_base64(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    // Exact without padding, otherwise one or two bytes too many.
    bytes.reserve(text.size() / 4 * 3);
    // Bytes of the groups before an error may already be collected; they are dropped with the
    // local vector.
    auto decoded = decode_into(text, [&](std::uint8_t byte) { bytes.push_back(byte); });
    if (!decoded) return std::unexpected(decoded.error());
    return bytes;
}

std::expected<void, Base64Error> check_base64(std::string_view text) {
    return decode_into(text, [](std::uint8_t) {});
}

}  // namespace tarvel::base
