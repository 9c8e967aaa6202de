/*
 * Converts between UTF-8 strings and the fixed, zero-terminated character fields of the plug-in
 * interface. Incoming UTF-8 passes through decode_utf8, and for_each_scalar turns what it rejects
 * into U+FFFD, so the conversions do not fail on malformed text. is_valid_utf8 uses the same
 * decoder but reports the first bad sequence instead of replacing it. Writing a field goes through
 * a complete UTF-16 string first, so that truncation can respect surrogate pairs.
 */
#include "vst3-host-core/model/text_fields.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace tarvel::vst3host {
namespace {

constexpr char32_t replacement = 0xFFFD;

struct Decoded {
    char32_t scalar;
    std::size_t length;
};

// One well-formed UTF-8 sequence at the front; empty for a malformed one (then one byte is skipped).
std::optional<Decoded> decode_utf8(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // Reads the first byte unconditionally, so text must not be empty; both callers loop while it
    // is non-empty.
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t length = 0;
    char32_t scalar = 0;
    // The smallest scalar that needs this many bytes. It rejects overlong forms: C0 80 decodes to
    // 0, which is below 0x80.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, scalar = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, scalar = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, scalar = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        scalar = (scalar << 6) | (byte(i) & 0x3F);
    }
    // Surrogate values are refused as well, so a decoded scalar can be written as UTF-16 without
    // producing an unpaired unit.
    if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return std::nullopt;
    return Decoded{scalar, length};
}

// Does no validation, so callers pass real scalars. U+20AC takes the three-byte branch and becomes
// E2 82 AC.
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

template <class Sink>
void for_each_scalar(std::string_view text, Sink sink) {
    while (!text.empty()) {
        if (const auto decoded = decode_utf8(text)) {
            sink(decoded->scalar);
            text.remove_prefix(decoded->length);
        } else {
            sink(replacement);
            // Skipping a single byte guarantees progress and lets decoding resume at the next one.
            // A cut-off E2 82 therefore gives two replacement characters, one per byte.
            text.remove_prefix(1);
        }
    }
}

}  // namespace

std::string text_from_utf16(std::span<const char16_t> units) {
    std::string out;
    for (std::size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // For D834 DD1E this is 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E. The extra increment
            // below steps over the low half.
            append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(out, replacement);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::string text_from_string128(const vst3::String128& field) {
    return text_from_utf16(std::span<const char16_t>(field, 128));
}

void string128_from_text(std::string_view text, vst3::String128& field) {
    // Clearing the whole field supplies the terminator and leaves no old text behind a shorter
    // one.
    std::fill(std::begin(field), std::end(field), u'\0');
    const std::u16string units = utf16_from_text(text);
    std::size_t written = 0;
    for (std::size_t i = 0; i < units.size();) {
        // Checking the high half is enough, because utf16_from_text emits surrogates in complete
        // pairs and units[i + 1] therefore exists.
        const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const std::size_t width = pair ? 2 : 1;
        // Stops at the first character that does not fit, even if a narrower one follows, so the
        // field holds a true prefix of the text.
        if (written + width > 127) break;
        for (std::size_t k = 0; k < width; ++k) field[written++] = units[i + k];
        i += width;
    }
}

std::string text_from_char8(std::span<const char> field) {
    // A field without a zero is taken at its full length.
    const auto end = std::find(field.begin(), field.end(), '\0');
    std::string out;
    for_each_scalar(std::string_view(field.data(), static_cast<std::size_t>(end - field.begin())),
                    [&](char32_t scalar) { append_utf8(out, scalar); });
    return out;
}

std::u16string utf16_from_text(std::string_view text) {
    std::u16string out;
    for_each_scalar(text, [&](char32_t scalar) {
        if (scalar >= 0x10000) {
            // The reverse of the pair arithmetic above: U+1D11E leaves 0xD11E, whose upper bits
            // give D834 and lower ten bits DD1E.
            out += static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(scalar);
        }
    });
    return out;
}

// Empty text is valid.
bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const auto decoded = decode_utf8(text);
        if (!decoded) return false;
        text.remove_prefix(decoded->length);
    }
    return true;
}

}  // namespace tarvel::vst3host
