/*
 * Checks the Base64 functions in three ways: fixed pairs of bytes and text in both directions,
 * malformed texts with the exact error each must give, and generated bytes that must survive a
 * round trip. The malformed texts go through both decoding and checking, which must agree.
 */
#include "base-core/base64.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tarvel::base {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, KnownTextsBothWays) {
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    // The first seven grow by one byte to pass through each padding length twice or more; the last
    // one yields the digits 62, 63, 62, 63 and so covers "+" and "/".
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode_base64(bytes_of(c.bytes)), c.text);
        EXPECT_EQ(decode_base64(c.text), bytes_of(c.bytes)) << c.text;
    }
}

TEST(Base64, DecodingIsStrict) {
    using Kind = Base64Error::Kind;
    struct Case {
        std::string_view text;
        Base64Error error;
    };
    // A length error carries position 0, since no single character is at fault.
    const Case cases[] = {
        {"Zg=", {Kind::Length, 0}},         {"Zg", {Kind::Length, 0}},         {"Zm9vY", {Kind::Length, 0}},
        {"Zh==", {Kind::TrailingBits, 1}},  {"Zm9=", {Kind::TrailingBits, 2}}, {"Z===", {Kind::Padding, 1}},
        {"====", {Kind::Padding, 0}},       {"Zg==Zm8=", {Kind::Padding, 2}},  {"Zm=v", {Kind::Padding, 2}},
        {"Zm9v-_8=", {Kind::Character, 4}}, {"Zm 9", {Kind::Character, 2}},    {"Zm9\n", {Kind::Character, 3}},
    };
    for (const Case& c : cases) {
        const auto decoded = decode_base64(c.text);
        ASSERT_FALSE(decoded.has_value()) << c.text;
        EXPECT_EQ(decoded.error(), c.error) << c.text << ": " << to_string(decoded.error());
        EXPECT_EQ(check_base64(c.text), std::unexpected(c.error)) << c.text;
    }
    EXPECT_EQ(to_string({Kind::Character, 5}), "Invalid Base64 character at 5");
}

TEST(Base64, RandomBytesRoundTrip) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(99);
    for (std::size_t size = 0; size < 200; ++size) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
        const std::string text = encode_base64(bytes);
        EXPECT_EQ(text.size(), (size + 2) / 3 * 4);
        EXPECT_EQ(decode_base64(text), bytes);
    }
}

}  // namespace
}  // namespace tarvel::base
