/*
 * Checks the id rule, the message for a rejected id, and how ids compare. A table runs each text
 * through both parsing and validation, so the two entry points must agree. The other tests use
 * single literal cases.
 */
#include "arranger-core/style/id_and_errors/style_id.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::arranger {
namespace {

TEST(StyleId, AppliesTheIdRule) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The 64 and 65 letter rows sit on either side of the length limit, and ".a" fails although a
    // dot is allowed later in an id.
    const Case cases[] = {
        {"a", true},
        {"a-b.c_1", true},
        {std::string(64, 'z'), true},
        {"", false},
        {std::string(65, 'z'), false},
        {"1abc", false},
        {"Abc", false},
        {"a b", false},
        {"a/b", false},
        {"aB", false},
        {"a\xC3\xA9", false},  // a non-ASCII letter after the first character
        {".a", false},
    };
    for (const Case& c : cases) {
        auto parsed = parse_style_id(c.text);
        EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
        EXPECT_EQ(validate_style_id(c.text).has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(parsed->text, c.text);
            // A valid row ends here, because reading error() from a result that holds a value is
            // undefined.
            continue;
        }
        EXPECT_EQ(parsed.error(), invalid_style_id_error(c.text));
    }
}

// The message quotes the whole rejected text, not just the first bad character, here the capital
// R.
TEST(StyleId, InvalidIdTextNamesTheWholeTextAndTheLimit) {
    auto parsed = parse_style_id("Rock Music");
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(to_string(parsed.error()),
              "invalid style id `Rock Music`; use 1..=64 UTF-8 bytes of lowercase ASCII letters, "
              "digits, '.', '_' or '-'");
}

TEST(StyleId, ComparesAndSearchesByBytes) {
    const StyleIdLess less;
    // The comparator takes an id and a view in either order, which a map needs to be searched by
    // text without building a StyleId.
    EXPECT_TRUE(less(StyleId{"pop"}, std::string_view("rock")));
    EXPECT_FALSE(less(std::string_view("rock"), StyleId{"pop"}));
    EXPECT_EQ(StyleId{"jazz"}, StyleId{"jazz"});
    EXPECT_EQ(debug_text(StyleId{"jazz"}), "StyleId(\"jazz\")");
}

}  // namespace
}  // namespace tarvel::arranger
