#include "base-core/json_scanner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test-support/json/json_events.hpp"

namespace tarvel::base::detail {
namespace {

// The scanner and the tree read every text as nlohmann does, except a text with a NUL byte: nlohmann
// stops reading at a NUL outside a string as if the text ended, so it accepts "[1]" followed by a
// NUL and anything at all; both refuse every text with a NUL (inside a string it must be escaped).
void expect_read_as_nlohmann_does(const std::string& text) {
    const bool has_nul = text.find('\0') != std::string::npos;
    const std::string expected = has_nul ? "refused" : test_support::nlohmann_json_events(text);
    EXPECT_EQ(test_support::json_tree_events(scan_json_tree(text)), expected) << text;
    const auto tree = parse_json_tree(text);
    EXPECT_EQ(test_support::json_tree_events(tree ? std::optional<JsonValue>(*tree) : std::nullopt), expected) << text;
}

// A text the scanner lets through never reaches nlohmann's parser, so the scanner must refuse all
// that nlohmann refuses. Edge cases of the grammar, of UTF-8 and of escapes.
TEST(JsonScanner, AcceptsAndReadsWhatNlohmannDoes) {
    // clang-format off
    const std::string texts[] = {
        // Numbers, and which kind each becomes.
        "0", "-0", "7", "-7", "2.50", "1E2", "1e+2", "-1e-2", "0.0", "18446744073709551615", "18446744073709551616",
        "-9223372036854775808", "-9223372036854775809", "1e-400", "1e400", "-1e400", "1" + std::string(400, '0'),
        "01", "-01", "-", "-a", "1.", ".5", "+1", "1e", "1e+", "1.e3", "0x10", "Infinity", "NaN", "1_000",
        // Literals and structure.
        "true", "false", "null", "tru", "truex", "nul", "nulll", "", " ", "[", "]", "[]", "{}", "[[[]]]",
        "[1,]", "[,1]", "[1 2]", "[1]x", "[1][2]", "[1],", R"({"a"})", R"({"a":})", R"({"a":1,})", "{,}", "{1:2}",
        R"({"a":1 "b":2})", R"({"a":{"b":[{}]},"c":[1,[2,{"d":null}]]})", R"({"a":1,"a":2})", R"([{"a":1},{"a":2}])",
        // White space: only the four JSON characters.
        " \t\r\n[ 1 , 2 ]\n", "\f[1]", "\v[1]", "[1]\xC2\xA0", std::string("[1]\0", 4), std::string("[1]\0x", 5), std::string("[\0]", 3),
        std::string("[1] \0", 5), std::string("{}\0garbage{", 11), std::string("\0", 1), std::string("\"a\0\"", 4),
        // Escapes.
        R"("\"\\\/\b\f\n\r\t")", R"("\u0000")", R"("\u00e9\u00E9")", R"("\uD834\uDD1E")", R"("\uDD1E")",
        R"("\uD834")", R"("\uD834x")", R"("\uD834\u0041")", R"("\uD834\uDBFF")", R"("\u12")", R"("\u12G4")",
        R"("\x")", R"("\')", "\"\\", "\"abc", R"("a\nb" )",
        // UTF-8: the shortest form only, no surrogates, nothing past U+10FFFF.
        "\"\xC2\x80\"", "\"\xC1\xBF\"", "\"\xC0\x80\"", "\"\xDF\xBF\"", "\"\xE0\x9F\x80\"", "\"\xE0\xA0\x80\"",
        "\"\xED\x9F\xBF\"", "\"\xED\xA0\x80\"", "\"\xEF\xBF\xBF\"", "\"\xF0\x8F\xBF\xBF\"", "\"\xF0\x90\x80\x80\"",
        "\"\xF4\x8F\xBF\xBF\"", "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xE2\x82\"", "\"\xE2\x82\xAC\"",
        "\"\x80\"", "\"\xFF\"", "\"\xC3\"", "\"\xC3\xA9\xC3\"", "\xC3\xA9",
        // Control characters must be escaped; DEL need not be.
        "\"\x01\"", "\"\t\"", "\"\x1F\"", "\"\x7F\"",
    };
    // clang-format on
    for (const std::string& text : texts) expect_read_as_nlohmann_does(text);
}

// Every single-byte change of a document that uses every kind of value: deleted, or replaced by a
// byte that the grammar gives a meaning.
TEST(JsonScanner, AgreesWithNlohmannOnEveryByteChangeOfADocument) {
    const std::string document =
        R"( {"k1":[1,-2,2.50,"s\u00e9\n",true,null,{}],"k2":{"k3":"\uD834\uDD1E","k4":-1e-3,"k5":[]},)"
        "\"k6\":\"\xC3\xA9\xE2\x82\xAC\"} ";
    const std::string replacements = "\"\\,:]}[{0-+e.E u\x80\xC3\xED\x01";
    for (std::size_t at = 0; at < document.size(); ++at) {
        std::string deleted = document;
        deleted.erase(at, 1);
        expect_read_as_nlohmann_does(deleted);
        for (const char byte : replacements) {
            std::string replaced = document;
            replaced[at] = byte;
            expect_read_as_nlohmann_does(replaced);
        }
    }
}

}  // namespace
}  // namespace tarvel::base::detail
