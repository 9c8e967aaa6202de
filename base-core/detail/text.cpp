/*
 * Reads UTF-8 one scalar at a time from the front of a view; trimming, counting, splitting and
 * checking all rest on decode_front. Returned views point into the caller's bytes, which must
 * outlive them. Malformed input is handled by purpose: validation refuses it, trimming stops at
 * it, and counting and the control character search step over it one byte at a time.
 */
#include "base-core/text.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tarvel::base {
namespace {

// The Unicode White_Space property.
constexpr char32_t whitespace_scalars[] = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

bool is_whitespace(char32_t scalar) {
    return std::find(std::begin(whitespace_scalars), std::end(whitespace_scalars), scalar) !=
           std::end(whitespace_scalars);
}

using Decoded = DecodedScalar;

// Decodes one well-formed UTF-8 sequence at the front of `text`; nullopt for a malformed one.
std::optional<Decoded> decode_front(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // The text must not be empty, which the callers ensure before they get here.
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t length = 0;
    char32_t scalar = 0;
    // The high bits of the lead byte give the length and the rest begin the scalar. A continuation
    // byte or one from 0xF8 up matches no pattern and is refused.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        scalar = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        scalar = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        scalar = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9.
        scalar = (scalar << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length, this refuses encodings longer than needed: 0xC0 0xAF decodes to 0x2F,
    // which is under 0x80. Surrogates and values past 0x10FFFF are refused too.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (scalar < smallest[length] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{scalar, length};
}

// Length of the white-space scalar ending at `end` (exclusive), or 0 when none ends there.
std::size_t whitespace_length_before(std::string_view text, std::size_t end) {
    // Needs an end of at least 1.
    const auto last = static_cast<std::uint8_t>(text[end - 1]);
    if (last < 0x80) return is_whitespace(last) ? 1 : 0;  // ASCII ends no longer sequence
    // Tries ever longer tails until one decodes. U+3000 is 0xE3 0x80 0x80: tails of one and two
    // bytes start with a continuation byte and fail, and three bytes fit. The length must match
    // exactly, or a stray continuation byte after a whole character would count as part of it.
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        const auto decoded = decode_front(text.substr(end - length, length));
        if (decoded && decoded->length == length) return is_whitespace(decoded->scalar) ? length : 0;
    }
    return 0;
}

// Length of the white-space scalar at the front of `text`, or 0 when it starts with anything else.
std::size_t whitespace_length_after(std::string_view text) {
    const auto decoded = decode_front(text);
    return decoded && is_whitespace(decoded->scalar) ? decoded->length : 0;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
    while (!text.empty()) {
        const auto decoded = decode_front(text);
        if (!decoded || !is_whitespace(decoded->scalar)) break;
        text.remove_prefix(decoded->length);
    }
    while (!text.empty()) {
        const std::size_t length = whitespace_length_before(text, text.size());
        if (length == 0) break;
        text.remove_suffix(length);
    }
    return text;
}

bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

std::size_t unicode_scalar_count(std::string_view text) {
    std::size_t count = 0;
    while (!text.empty()) {
        const auto decoded = decode_front(text);
        // Each malformed byte counts as one scalar, which also keeps the loop moving.
        text.remove_prefix(decoded ? decoded->length : 1);
        ++count;
    }
    return count;
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    std::size_t word_start = 0;
    while (at < text.size()) {
        const std::size_t space = whitespace_length_after(text.substr(at));
        if (space == 0) {
            // Stepping by bytes is enough: inside a character the next byte is a continuation
            // byte, which never decodes as white space.
            ++at;
            continue;
        }
        // The word is empty at the start of the text or within a run of white space, and is then
        // left out.
        if (at > word_start) words.push_back(text.substr(word_start, at - word_start));
        at += space;
        word_start = at;
    }
    // The last word has no white space after it to close it.
    if (text.size() > word_start) words.push_back(text.substr(word_start));
    return words;
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const auto decoded = decode_front(text);
        if (!decoded) return false;
        text.remove_prefix(decoded->length);
    }
    return true;
}

bool contains_control_character(std::string_view text) {
    while (!text.empty()) {
        const auto decoded = decode_front(text);
        // A malformed byte stands in as U+FFFD, which is no control character, so a lone 0x80 byte
        // is not mistaken for U+0080.
        const char32_t scalar = decoded ? decoded->scalar : 0xFFFD;
        if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) return true;
        text.remove_prefix(decoded ? decoded->length : 1);
    }
    return false;
}

std::optional<DecodedScalar> decode_utf8_front(std::string_view text) {
    // decode_front reads the first byte unconditionally.
    if (text.empty()) return std::nullopt;
    return decode_front(text);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Only A to Z are folded; bytes of non-ASCII letters must match exactly.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    // Comparing sizes first keeps std::equal from reading past the end of b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The reverse of decode_front: U+00E9 becomes 0xC3 0xA9. The caller must pass a valid scalar,
// since surrogates and values past 0x10FFFF are not checked here.
void append_utf8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

}  // namespace tarvel::base
