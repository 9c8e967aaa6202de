#pragma once
// Conversions between our UTF-8 text and the fixed fields of the VST3 interfaces: 128-unit UTF-16
// strings and zero-terminated 8-bit class-info fields. Malformed input decodes with U+FFFD so that a
// plug-in's broken name never fails a listing.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base-core/text.hpp"
#include "vst3-abi/base.hpp"

namespace tarvel::vst3host {

// Units up to the first zero (or the end), decoded; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string text_from_utf16(std::span<const char16_t> units);
[[nodiscard]] std::string text_from_string128(const vst3::String128& field);
// Zeroes the field and writes at most 127 units, so it always ends in zero. A surrogate pair that
// would not fit whole is left out rather than cut in half.
void string128_from_text(std::string_view text, vst3::String128& field);
// Bytes up to the first zero (or the end of the field), decoded as UTF-8 with U+FFFD replacements.
[[nodiscard]] std::string text_from_char8(std::span<const char> field);
// The text's UTF-16 units, malformed bytes as U+FFFD; no terminator.
[[nodiscard]] std::u16string utf16_from_text(std::string_view text);
using base::append_utf8;

}  // namespace tarvel::vst3host
