/*
 * Converts between UTF-8 strings and UTF-16 units or fixed-size character fields. Input that does
 * not decode becomes U+FFFD instead of stopping the conversion. Readers end at the first zero or
 * at the field's end, while writing a String128 goes through `utf16_from_text` and cuts what does
 * not fit.
 */
#include "vst3-host-core/com/text_fields.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base-core/text.hpp"

namespace tarvel::vst3host {
namespace {

constexpr char32_t replacement = 0xFFFD;

template <class Sink>
void for_each_scalar(std::string_view text, Sink sink) {
    while (!text.empty()) {
        if (const auto decoded = base::decode_utf8_front(text)) {
            sink(decoded->scalar);
            text.remove_prefix(decoded->length);
        } else {
            sink(replacement);
            // Skipping a single byte lets decoding resume at the next one, so a run of bad bytes
            // can give several replacements.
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
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A surrogate without its partner consumes one unit, so the unit after it is still
            // read by itself.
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
    // Zeroing the whole field first supplies the terminator and clears old text past the new end.
    std::fill(std::begin(field), std::end(field), u'\0');
    const std::u16string units = utf16_from_text(text);
    std::size_t written = 0;
    for (std::size_t i = 0; i < units.size();) {
        const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const std::size_t width = pair ? 2 : 1;
        // Unit 127 stays zero. With 126 written, a pair would need 128, so it is dropped whole
        // rather than split.
        if (written + width > 127) break;
        for (std::size_t k = 0; k < width; ++k) field[written++] = units[i + k];
        i += width;
    }
}

std::string text_from_char8(std::span<const char> field) {
    // Without a zero, `end` is the field's end and all of it is read.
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
            out += static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(scalar);
        }
    });
    return out;
}

}  // namespace tarvel::vst3host
