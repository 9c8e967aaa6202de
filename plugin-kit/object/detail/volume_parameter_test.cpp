/*
 * Checks the volume parameter mostly as a host meets it, through the edit controller of a plug-in
 * built afresh in each test, and calls the fixed-size text writer directly. The tables pair an
 * input with its expected result and label failures with the input or a name. Buffers and outputs
 * are often filled with a marker first, so that a value left unwritten, or written by a refused
 * call, shows up.
 */
#include "plugin-kit/object/detail/volume_parameter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test-support/vst_plugin/plugin_harness.hpp"
#include "vst3-host-core/com/text_fields.hpp"

namespace tarvel::vst {
namespace {

using test_support::PluginUnderTest;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Puts the terminator inside the string itself, so 31 characters place it at index 31, the last
// unit the parser looks at.
std::u16string units(std::u16string_view text) { return std::u16string(text) + u'\0'; }

TEST(VolumeParameter, DescribesItselfAsTheOneAutomatableParameter) {
    PluginUnderTest plugin;
    EXPECT_EQ(plugin.controller->getParameterCount(), 1);
    vst3::ParameterInfo info;
    // The non-zero fill means that a field expected to be 0 has to be written by the call.
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(plugin.controller->getParameterInfo(0, info), vst3::kResultOk);
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(vst3host::text_from_string128(info.title), "Volume");
    EXPECT_EQ(vst3host::text_from_string128(info.shortTitle), "Vol");
    EXPECT_EQ(vst3host::text_from_string128(info.units), "%");
    EXPECT_EQ(info.units[1], 0);
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(info.defaultNormalizedValue, 0.85);
    EXPECT_EQ(info.unitId, 0);
    EXPECT_EQ(info.flags, 1);
    // The first argument is an index, not an id; with one parameter, 1 is the first index out of
    // range.
    EXPECT_EQ(plugin.controller->getParameterInfo(1, info), vst3::kInvalidArgument);
}

TEST(VolumeParameter, TextsHaveOneDecimalAndThePercentSign) {
    struct Case {
        double value;
        const char* text;
    };
    // Values are clamped before formatting, so 1.5 reads as 100.0%. Rounding comes after scaling:
    // 0.99999 becomes 99.999 and prints as 100.0%.
    const Case cases[] = {
        {0.85, "85.0%"},   {1.0, "100.0%"},     {0.0, "0.0%"},     {0.3333, "33.3%"},
        {1.5, "100.0%"},   {-2.0, "0.0%"},      {0.1225, "12.2%"},  // halfway: to the even digit
        {0.00051, "0.1%"}, {0.99999, "100.0%"},
    };
    PluginUnderTest plugin;
    for (const Case& c : cases) {
        vst3::String128 text;
        ASSERT_EQ(plugin.controller->getParamStringByValue(0, c.value, text), vst3::kResultOk) << c.value;
        EXPECT_EQ(vst3host::text_from_string128(text), c.text) << c.value;
    }
    vst3::String128 untouched;
    // Marks the buffer, so the check after the four refused calls can show that none of them wrote
    // its first unit.
    untouched[0] = u'x';
    // Infinity is refused here, whereas a finite value outside the range, such as 1.5 above, is
    // clamped.
    EXPECT_EQ(plugin.controller->getParamStringByValue(0, inf, untouched), vst3::kInvalidArgument);
    EXPECT_EQ(plugin.controller->getParamStringByValue(0, nan, untouched), vst3::kInvalidArgument);
    EXPECT_EQ(plugin.controller->getParamStringByValue(1, 0.5, untouched), vst3::kInvalidArgument);
    EXPECT_EQ(plugin.controller->getParamStringByValue(0, 0.5, nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(untouched[0], u'x');
}

TEST(VolumeParameter, TextsParseAsPercentInTheCLocale) {
    struct Case {
        std::u16string text;
        std::optional<double> value;
    };
    // Finite numbers outside 0 to 100 are clamped, not refused: "150" gives 1.0 and "-3" gives
    // 0.0. An exponent is part of the accepted form, so "8.5e1" is 85.
    const Case cases[] = {
        {u"85", 0.85},
        {u"85.0%", 0.85},
        {u"  85 %  ", 0.85},
        {u"\u00A085\u2003%%\u3000", 0.85},  // Unicode white space and repeated signs
        {u"42.5%", 0.425},
        {u"+42.5", 0.425},
        {u"150", 1.0},
        {u"-3", 0.0},
        {u"8.5e1", 0.85},
        {u"85,0", std::nullopt},  // no locale's decimal comma
        {u"%", std::nullopt},
        {u"", std::nullopt},
        {u"+-5", std::nullopt},
        {u"85 dB", std::nullopt},
        {u"inf", std::nullopt},
        {u"nan%", std::nullopt},
        {u"1e999", std::nullopt},
        {std::u16string(u"8") + char16_t(0xD800) + u"5", std::nullopt},  // an unpaired surrogate
        {std::u16string(31, u'1'), 1.0},                                 // the longest text taken
        {std::u16string(32, u'1'), std::nullopt},                        // no terminator in 32 units
    };
    PluginUnderTest plugin;
    for (const Case& c : cases) {
        // Narrowing each unit to a char can garble the non-ASCII cases, but this string only
        // labels a failure.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        std::u16string text = units(c.text);
        // No accepted text can produce -1, so a success that left the output unset would fail the
        // comparison below.
        double value = -1.0;
        const vst3::tresult result = plugin.controller->getParamValueByString(0, text.data(), value);
        // Text that cannot be read gives kResultFalse; a wrong id or a null pointer, checked after
        // the loop, gives kInvalidArgument.
        EXPECT_EQ(result, c.value ? vst3::kResultOk : vst3::kResultFalse);
        if (c.value) {
            EXPECT_DOUBLE_EQ(value, *c.value);
        }
    }
    std::u16string text = units(u"50");
    double value = 0.0;
    EXPECT_EQ(plugin.controller->getParamValueByString(3, text.data(), value), vst3::kInvalidArgument);
    EXPECT_EQ(plugin.controller->getParamValueByString(0, nullptr, value), vst3::kInvalidArgument);
}

TEST(VolumeParameter, IsTheSharedTargetGain) {
    PluginUnderTest plugin;
    vst3::IEditController& controller = *plugin.controller;
    EXPECT_EQ(controller.getParamNormalized(0), 0.85f);  // a 32-bit gain, widened
    struct Case {
        vst3::ParamID id;
        double value;
        vst3::tresult result;
        double after;
    };
    // The rows run in order against one controller. The 0.0 expected by the last three is what the
    // -0.5 row stored, so reordering the rows changes their expected values.
    const Case cases[] = {
        {0, 0.3, vst3::kResultOk, static_cast<double>(0.3f)},
        {0, 1.7, vst3::kResultOk, 1.0},
        {0, -0.5, vst3::kResultOk, 0.0},
        {0, nan, vst3::kInvalidArgument, 0.0},  // the old value stays
        {0, inf, vst3::kInvalidArgument, 0.0},
        {5, 0.5, vst3::kInvalidArgument, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controller.setParamNormalized(c.id, c.value), c.result) << c.value;
        // The read uses id 0 even for the row that sets id 5, showing that the volume did not
        // move.
        EXPECT_EQ(controller.getParamNormalized(0), c.after) << c.value;
    }
    // The getter returns a bare number with no result code, so an unknown id reads as 0.0.
    EXPECT_EQ(controller.getParamNormalized(5), 0.0);
    // The conversions check no id and hand NaN through.
    EXPECT_EQ(controller.normalizedParamToPlain(7, 0.5), 50.0);
    // The clamp comes before the scaling: 2.0 becomes 1.0, then 100.
    EXPECT_EQ(controller.normalizedParamToPlain(0, 2.0), 100.0);
    EXPECT_EQ(controller.plainParamToNormalized(7, 25.0), 0.25);
    // Here the division comes first: -25 becomes -0.25, which is clamped to 0.
    EXPECT_EQ(controller.plainParamToNormalized(0, -25.0), 0.0);
    EXPECT_TRUE(std::isnan(controller.normalizedParamToPlain(0, nan)));
    EXPECT_TRUE(std::isnan(controller.plainParamToNormalized(0, nan)));
}

TEST(String128Writer, KeepsWholeCodePointsWithinOneHundredTwentySevenUnits) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t units;
    };
    // The four escaped bytes are one code point that needs two UTF-16 units. After 126 letters it
    // would end at unit 128, so it is dropped whole and 126 remain; after 125 it fits exactly into
    // 127. In the last row the "b" would fit by itself, but the copy has already ended at the
    // pair.
    const Case cases[] = {
        {"200 ASCII letters", std::string(200, 'a'), 127},
        {"126 letters and a pair", std::string(126, 'a') + "\xF0\x9F\x8E\xB8", 126},
        {"125 letters and a pair", std::string(125, 'a') + "\xF0\x9F\x8E\xB8", 127},
        {"a pair that ends the copy", std::string(126, 'a') + "\xF0\x9F\x8E\xB8" + "b", 126},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vst3::String128 field;
        // With every unit set to 'x', the zeros found afterwards must come from the writer.
        std::fill(std::begin(field), std::end(field), u'x');
        write_string128(c.text, field);
        const auto end = std::find(std::begin(field), std::end(field), u'\0');
        EXPECT_EQ(static_cast<std::size_t>(end - std::begin(field)), c.units);
        // The whole tail must be zero, not just the first unit after the text.
        EXPECT_TRUE(std::all_of(end, std::end(field), [](char16_t u) { return u == 0; }));
    }
}

}  // namespace
}  // namespace tarvel::vst
