/*
 * Describes one percent-valued parameter to the host and converts its value between the 0 to 1
 * range, percent and text. Parsing passes the text through stages, each of which can refuse it:
 * units up to the terminator, UTF-8, trimmed body, finite number. Only a number that survives them
 * is scaled and clamped, so out-of-range input is accepted while malformed input is not.
 */
#include "plugin-kit/object/detail/volume_parameter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base-core/text.hpp"
#include "base-core/unit_range.hpp"
#include "vst3-host-core/com/text_fields.hpp"

namespace tarvel::vst {
namespace {

// std::clamp would hand NaN through too, but says nothing about it; this keeps it explicit.
double clamp_unit(double value) { return std::isnan(value) ? value : base::clamp_unit(value); }

// The units before the terminator, which must lie within the first 32.
std::optional<std::u16string_view> bounded_units(const vst3::TChar* text) {
    for (std::size_t i = 0; i < max_volume_text_units; ++i) {
        // Reading stops at the terminator, so a buffer shorter than 32 units is not read past its
        // end.
        if (text[i] == 0) return std::u16string_view(text, i);
    }
    return std::nullopt;
}

// UTF-8 of UTF-16 units; empty when a surrogate is unpaired.
std::optional<std::string> utf8_of(std::u16string_view units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t scalar = units[i];
        // A low surrogate seen here has no partner, because the pair branch below steps over its
        // second unit.
        if (scalar >= 0xDC00 && scalar <= 0xDFFF) return std::nullopt;
        if (scalar >= 0xD800 && scalar <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
            // For example 0xD83C 0xDFB8 gives 0x10000 + 0xF000 + 0x3B8 = 0x1F3B8.
            scalar = 0x10000 + ((scalar - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        vst3host::append_utf8(out, scalar);
    }
    return out;
}

// A decimal number in the C locale's form, the whole text; a leading "+" is a sign like "-".
std::optional<double> parse_decimal(std::string_view text) {
    // std::from_chars takes "-" but not "+", so one plus is dropped; "+-5" keeps its plus and is
    // refused.
    if (text.size() > 1 && text.front() == '+' && text[1] != '+' && text[1] != '-') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars stops at the first character it cannot use, so without the end check "85,0"
    // would pass as 85.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

void fill_volume_info(vst3::ParameterInfo& info) {
    info.id = volume_parameter_id;
    write_string128("Volume", info.title);
    write_string128("Vol", info.shortTitle);
    write_string128("%", info.units);
    info.stepCount = 0;
    info.defaultNormalizedValue = volume_default;
    info.unitId = 0;
    info.flags = parameter_can_automate;
}

double volume_plain(double normalized) { return clamp_unit(normalized) * 100.0; }

double volume_normalized(double plain) { return clamp_unit(plain / 100.0); }

std::string volume_text(double normalized) { return fmt::format("{:.1f}%", volume_plain(normalized)); }

std::optional<double> volume_from_text(const vst3::TChar* text) {
    const std::optional<std::u16string_view> units = bounded_units(text);
    if (!units) return std::nullopt;
    const std::optional<std::string> utf8 = utf8_of(*units);
    if (!utf8) return std::nullopt;
    std::string_view body = base::trim_unicode_whitespace(*utf8);
    while (!body.empty() && body.back() == '%') body.remove_suffix(1);
    // Removing the sign from "85 %" leaves "85 ", hence the second trim.
    body = base::trim_unicode_whitespace(body);
    const std::optional<double> number = parse_decimal(body);
    // std::from_chars also reads "inf" and "nan", which are refused here.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return volume_normalized(*number);
}

void write_string128(std::string_view text, vst3::String128& field) { vst3host::string128_from_text(text, field); }

}  // namespace tarvel::vst
