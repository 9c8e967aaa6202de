/*
 * Feeds whole JSON texts to parse_json_tree and checks three things: which texts are accepted,
 * what the resulting tree holds, and which float a number text becomes. Acceptance and rounding
 * run through case tables that print the failing row. The rounding test goes through the parser as
 * well, so it covers the stored number together with json_number_to_f32.
 */
#include "base-core/json_tree.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tarvel::base {
namespace {

// The depth is the number of arrays open at once: 2 gives "[[]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The array itself counts as a value, so the loop starts at 1 and adds one zero fewer than asked:
// 3 gives "[0,0]".
std::string flat_array(std::size_t values) {
    std::string text = "[";
    for (std::size_t i = 1; i < values; ++i) text += i == 1 ? "0" : ",0";
    return text + "]";
}

TEST(JsonTree, BoundsDepthAndValueCount) {
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"128 levels", nested_arrays(128), true},
        {"129 levels", nested_arrays(129), false},
        {"a million open brackets", std::string(1'000'000, '['), false},
        {"the value budget exactly", flat_array(max_json_values), true},
        {"one value past the budget", flat_array(max_json_values + 1), false},
        {"a key twice", R"({"a":1,"b":2,"a":3})", false},
        {"a key twice among many", R"({"k1":0,"k2":0,"k3":0,"k4":0,"k5":0,"k6":0,"k7":0,"k8":0,"k9":0,"k3":0})", false},
        {"the same key in sibling objects", R"([{"a":1},{"a":2}])", true},
        {"invalid UTF-8 in a string", "\"\xff\"", false},
        {"a trailing comma", "[1,]", false},
        {"comments", "[1] // no", false},
        // The JSON library refuses numbers beyond the range of a double; such a number could
        // only ever be an out-of-range control.
        {"a number past the double range", "[1e400]", false},
        {"a number below the double range", "[1e-400]", true},
    };
    for (const Case& c : cases) {
        const auto tree = parse_json_tree(c.text);
        // The error is read only for a refused text, since an expected that holds a value has no
        // error to read.
        EXPECT_EQ(tree.has_value(), c.accepted) << c.name << (tree ? "" : ": " + tree.error());
    }
}

// Whole numbers without a minus sign arrive as Unsigned and negative ones as Integer. A Float
// keeps its source text, so the trailing zero of 2.50 survives.
TEST(JsonTree, KeepsMembersInOrderAndNumberTexts) {
    const auto tree = parse_json_tree(R"( {"b":[1,-2,2.50,"s",true,null],"a":{}} )");
    ASSERT_TRUE(tree.has_value());
    ASSERT_EQ(tree->members.size(), 2u);
    EXPECT_EQ(tree->members[0].key, "b");
    const auto& items = tree->members[0].value.items;
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].kind, JsonValue::Kind::Unsigned);
    EXPECT_EQ(items[1].kind, JsonValue::Kind::Integer);
    EXPECT_EQ(items[1].integer, -2);
    EXPECT_EQ(items[2].kind, JsonValue::Kind::Float);
    EXPECT_EQ(items[2].text, "2.50");
    EXPECT_EQ(items[3].text, "s");
    EXPECT_TRUE(items[4].boolean);
    EXPECT_EQ(items[5].kind, JsonValue::Kind::Null);
    EXPECT_EQ(tree->members[1].value.kind, JsonValue::Kind::Object);
}

TEST(JsonTree, NumbersRoundOnceToFloat) {
    // A text that fails to parse is reported here and yields 0, so the remaining rows still run.
    const auto number = [](const char* text) {
        const auto tree = parse_json_tree(text);
        EXPECT_TRUE(tree.has_value()) << text;
        return tree ? json_number_to_f32(*tree) : 0.0f;
    };
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        float value;
    };
    // The rows sit close to rounding edges. 16777217 lies halfway between two floats and goes to
    // the even one, 16777216. Half the smallest denormal is about 7.006e-46, so 7.1e-46 rounds up
    // to it and 7e-46 down to zero.
    const Case cases[] = {
        {"0.44", 0.44f},
        {"1", 1.0f},
        {"-7", -7.0f},
        {"16777217", 16777216.0f},
        {"18446744073709551615", 18446744073709551616.0f},
        {"1E2", 100.0f},
        {"0.750000089406967163085937499999", 0.75f + 0x1p-24f},  // via double it would round up
        {"1.4e-45", std::numeric_limits<float>::denorm_min()},
        {"7.1e-46", std::numeric_limits<float>::denorm_min()},
        {"7e-46", 0.0f},
        {"0.0000000000000000000000000000000000000000000000000001", 0.0f},
        {"-1e-4000", -0.0f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"3.4028236e38", infinity},
        {"-123456789012345678901234567890e10", -infinity},
        {"100000000000000000000000000000000000000000", infinity},
        {"0.000000000000000000000000000000000000000000000000000001e60", 1e6f},
    };
    for (const Case& c : cases) {
        const float value = number(c.text);
        EXPECT_EQ(value, c.value) << c.text;
        // Minus zero compares equal to zero, so the sign needs its own check.
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
    }
    // A string is not a number even when its text reads like one.
    EXPECT_TRUE(std::isnan(number("\"1\"")));
}

}  // namespace
}  // namespace tarvel::base
