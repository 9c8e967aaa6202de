/*
 * Pins the edge behaviour of four small helpers: the text of floating-point values, integer
 * arithmetic that reports or clamps overflow, Unicode-aware trimming and counting, and the
 * exception for a broken invariant. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "base-core/checked_math.hpp"
#include "base-core/float_text.hpp"
#include "base-core/invariant.hpp"
#include "base-core/text.hpp"

namespace tarvel::base {
namespace {

TEST(FloatText, PrintsShortestPositionalForm) {
    struct Case {
        float value;
        const char* text;
    };
    // 19.99f must not show the digits of its inexact binary value, 1e20f must be written out
    // without an exponent, and negative zero keeps its sign.
    const Case cases[] = {
        {20.0f, "20"},
        {320.0f, "320"},
        {19.5f, "19.5"},
        {19.99f, "19.99"},
        {0.0001f, "0.0001"},
        {-0.0f, "-0"},
        {1e20f, "100000000000000000000"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortest_float_text(c.value), c.text) << c.text;
    EXPECT_EQ(shortest_float_text(0.1), "0.1");
}

TEST(CheckedMath, ReportsOverflowAndSaturates) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(checked_add<std::uint64_t>(max, 1), std::nullopt);
    EXPECT_EQ(checked_mul<std::uint64_t>(1ull << 32, 1ull << 32), std::nullopt);
    EXPECT_EQ(checked_add<std::uint64_t>(2, 3), 5u);
    EXPECT_EQ(saturating_add<std::uint64_t>(max, 7), max);
    EXPECT_EQ(saturating_sub<std::uint64_t>(3, 7), 0u);
    // The true product is far below the range, so the result clamps to the minimum: the sign of
    // the product picks the bound.
    EXPECT_EQ(saturating_mul<std::int64_t>(-4, std::numeric_limits<std::int64_t>::max()),
              std::numeric_limits<std::int64_t>::min());
    // NaN has no nearest integer and becomes zero.
    EXPECT_EQ(saturating_cast<std::int64_t>(std::nan("")), 0);
    EXPECT_EQ(saturating_cast<std::uint8_t>(300.0), 255);
    // Halves round away from zero, on both sides of it.
    EXPECT_EQ(round_saturating<std::int32_t>(-2.5), -3);
    EXPECT_EQ(round_saturating<std::int32_t>(2.5f), 3);
}

TEST(Text, TrimsUnicodeWhitespaceAndCountsScalars) {
    EXPECT_EQ(trim_unicode_whitespace("  A \t"), "A");
    // The space between the letters stays; only the ends are trimmed.
    EXPECT_EQ(trim_unicode_whitespace("\u3000\u00A0x y\u2029"), "x y");
    EXPECT_TRUE(is_blank(" \u2003\n"));
    EXPECT_FALSE(is_blank(" \xff "));  // a malformed byte is text, not space
    // Five bytes, two and three, but two scalars. In the next check each malformed byte counts as
    // one.
    EXPECT_EQ(unicode_scalar_count("\u00e9\u266d"), 2u);
    EXPECT_EQ(unicode_scalar_count("\xff\xfe"), 2u);
}

TEST(Invariant, ThrowsTheFixedText) {
    try {
        // Must throw; returning would run into the failure on the next line.
        invariant_failure(invariant_text::input_is_validated);
        FAIL();
    } catch (const InvariantFailure& failure) {
        EXPECT_STREQ(failure.what(), "input is validated");
    }
}

}  // namespace
}  // namespace tarvel::base
