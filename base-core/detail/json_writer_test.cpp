/*
 * Compares the writer's output with exact expected text for nested containers, string escapes and
 * floats. The last test covers the neighbouring text helpers: splitting into words, UTF-8
 * validity, control characters and the program name rule built on them.
 */
#include "base-core/json_writer.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "base-core/program_name.hpp"
#include "base-core/text.hpp"

namespace tarvel::base {
namespace {

// Empty and filled containers stand between plain values, so a comma missing or doubled after a
// closing bracket would show in the one comparison.
TEST(JsonWriter, MembersAreCompactWithCommasBetween) {
    JsonWriter writer;
    writer.begin_object();
    write_json_u8_field(writer, "index", 3);
    write_json_integer_field(writer, "listId", -1);
    write_json_string_field(writer, "name", "Pad");
    writer.key("list");
    writer.begin_array();
    write_json_bool(writer, true);
    writer.begin_object();
    writer.end_object();
    write_json_f32(writer, 2.5f);
    writer.end_array();
    write_json_bool_field(writer, "locked", false);
    writer.end_object();
    EXPECT_EQ(writer.text(), R"({"index":3,"listId":-1,"name":"Pad","list":[true,{},2.5],"locked":false})");
}

TEST(JsonWriter, StringsTakeTheStandardEscapes) {
    JsonWriter writer;
    // The slash, 0x7f and the non-ASCII characters must come out unescaped; only quotes,
    // backslashes and characters below 0x20 change.
    write_json_string(writer, "a\"b\\c/\b\f\n\r\t\x01\x1f\x7f \u00e9\u2028");
    EXPECT_EQ(writer.text(), "\"a\\\"b\\\\c/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \u00e9\u2028\"");
}

TEST(JsonWriter, FloatsAreShortestAndReadBack) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.44f, "0.44"},
        {0.7f, "0.7"},
        {1.0f, "1.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {0.85f, "0.85"},
        {100.0f, "100.0"},
        {1e20f, "100000000000000000000.0"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_f32_text(c.value), c.text);
    // These values need care to survive as text: the smallest denormal, the float just below 1 and
    // a fraction that never ends. If reading back fails, back stays 0 and the comparison fails
    // too.
    for (const float value : {std::numeric_limits<float>::denorm_min(), std::nextafter(1.0f, 0.0f), 1.0f / 3.0f}) {
        const std::string text = json_f32_text(value);
        float back = 0.0f;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, value) << text;
    }
}

TEST(Text, WordsUtf8AndControlCharacters) {
    using Words = std::vector<std::string_view>;
    // The ideographic and no-break spaces split words like an ASCII space, and runs or edges of
    // white space give no empty words.
    EXPECT_EQ(split_unicode_whitespace("  C\u3000G\u00a0 Am\t"), (Words{"C", "G", "Am"}));
    // A malformed byte is not white space, so it stays in its word.
    EXPECT_EQ(split_unicode_whitespace("C\xff G"), (Words{"C\xff", "G"}));
    EXPECT_TRUE(split_unicode_whitespace(" \u2029 ").empty());
    EXPECT_TRUE(is_valid_utf8("abc \u00e9\u266d\U0001F941"));
    // In order: a byte UTF-8 never uses, a sequence cut short, the surrogate U+D800, a slash
    // encoded in two bytes, and U+110000, one past the last code point.
    for (const char* bad : {"\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80"})
        EXPECT_FALSE(is_valid_utf8(bad));
    // U+00A0 comes directly after the last control character, U+009F, and must not count as one.
    EXPECT_FALSE(contains_control_character("Pad \u00a0\u00e9"));
    for (const char* control : {"\x1f", "\x7f", "a\u0080", "\u009f"}) EXPECT_TRUE(contains_control_character(control));
    // Each p is one byte, so 128 and 129 lie on either side of the length limit.
    EXPECT_TRUE(is_valid_factory_program_name(std::string(128, 'p')));
    EXPECT_FALSE(is_valid_factory_program_name(std::string(129, 'p')));
    EXPECT_FALSE(is_valid_factory_program_name(""));
    EXPECT_FALSE(is_valid_factory_program_name("Pad\xff"));
}

}  // namespace
}  // namespace tarvel::base
