/*
 * Writes a float or double as the shortest decimal text that reads back as the same value, without
 * an exponent. The value is first printed in scientific form, then split into sign, digits and
 * exponent, and the exponent decides where the point goes and how many zeros are added. One
 * template serves both types.
 */
#include "base-core/float_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace tarvel::base {
namespace {

template <typename F>
std::string shortest_text(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The shortest round-trip digits come from scientific form ("1.5e+01"); they are then laid out
    // positionally, padding with zeros, so large values print their shortest digits, not every bit.
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    if (error != std::errc{}) return "NaN";
    const std::string_view scientific(buffer.data(), end);
    const std::size_t e_at = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, e_at);
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
    std::from_chars(scientific.data() + e_at + 1 + (scientific[e_at + 1] == '+'), scientific.data() + scientific.size(),
                    exponent);

    std::string text;
    if (mantissa.front() == '-') {
        text.push_back('-');
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    // 19.5 prints as "1.95e+01": the digits are "195" and the point comes after 2 of them.
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        // 0.0001 is "1e-04", so point is -3 and three zeros go before the digit.
        text += "0.";
        text.append(static_cast<std::size_t>(-point), '0');
        text += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // 320 is "3.2e+02": two digits with point at 3, so one zero is added.
        text += digits;
        text.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        text += digits.substr(0, static_cast<std::size_t>(point));
        text.push_back('.');
        text += digits.substr(static_cast<std::size_t>(point));
    }
    return text;
}

}  // namespace

// Stays in float: widened to double, 19.99f would need many more digits to read back exactly.
std::string shortest_float_text(float value) { return shortest_text(value); }
std::string shortest_float_text(double value) { return shortest_text(value); }

}  // namespace tarvel::base
