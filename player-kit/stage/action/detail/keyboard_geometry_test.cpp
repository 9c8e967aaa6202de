/*
 * Pins the keyboard's layout and strikes to numbers worked out for a 900 × 300 rectangle, plus one
 * odd height for the rounding of the board. The layout tests read the key array directly; the
 * strike test goes through a helper that resolves overlapping keys as the drawing does.
 */
#include "player-kit/stage/action/detail/keyboard_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tarvel::player_kit {
namespace {

constexpr ui::Rect stage900{{0, 0}, {900, 300}};

// The request the last key under the pointer makes, as the drawing walks the keys.
std::optional<sync::AuditionNote> strike(const KeyboardGeometry& g, ui::Vec2 pointer, float effort) {
    // Every key is tried and a later hit overwrites an earlier one. Stopping at the first hit
    // would return the white key under a black one.
    std::optional<sync::AuditionNote> request;
    for (const KeyShape& key : keyboard_keys(g)) {
        if (auto hit = key_strike(key, g, pointer, effort)) request = hit;
    }
    return request;
}

// The sides take 14 points each, leaving 872 for 29 keys, or 30.07 per key. The first key runs
// from 14 + 0.6 to 14.6 + 30.07 − 1.2 = 43.47.
TEST(KeyboardGeometry, NineHundredPointsWide) {
    const KeyboardGeometry g = keyboard_geometry(stage900);
    const auto keys = keyboard_keys(g);
    EXPECT_NEAR(g.key_width, 872.0f / 29, 1e-5f);
    EXPECT_NEAR(keys[0].rect.min.x, 14.6f, 1e-4f);
    EXPECT_NEAR(keys[0].rect.max.x, 43.47f, 0.01f);
    const KeyShape& c_sharp = keys[white_key_count];
    EXPECT_EQ(c_sharp.pitch, 37);
    EXPECT_NEAR(c_sharp.rect.min.x, 32.64f, 0.01f);
    EXPECT_NEAR(c_sharp.rect.width(), 17.74f, 0.01f);
    EXPECT_FLOAT_EQ(c_sharp.rect.max.y, g.keys_top + 0.638f * (g.white_bottom - g.keys_top));
}

TEST(KeyboardGeometry, TwentyNineWhiteAndTwentyBlackKeysFromC2ToC6) {
    const auto keys = keyboard_keys(keyboard_geometry(stage900));
    std::set<int> white, black;
    // Sets drop duplicates, so sizes of 29 and 20 also prove that no pitch occurs twice within a
    // colour.
    for (std::size_t i = 0; i < keys.size(); ++i) (i < white_key_count ? white : black).insert(keys[i].pitch);
    EXPECT_EQ(*white.begin(), 36);
    EXPECT_EQ(*white.rbegin(), 84);
    EXPECT_EQ(white.size(), 29u);
    EXPECT_EQ(black.size(), 20u);
    for (int pitch : black) {
        EXPECT_TRUE(std::set<int>({1, 3, 6, 8, 10}).contains(pitch % 12)) << pitch;
        EXPECT_LT(pitch, 84) << "nothing after the last C";
    }
    // Starts at the second black key, since the entry before the first one is the last white key.
    for (std::size_t i = white_key_count + 1; i < keys.size(); ++i) {
        EXPECT_GT(keys[i].rect.min.x, keys[i - 1].rect.min.x) << "black keys left to right";
    }
}

// 0.09 × 106.5 + 7 is about 16.585, where neighbouring floats lie some 0.0000019 apart. The two
// constants are such neighbours and adding 7 keeps them distinct, so the comparison has to be
// exact; a tolerance would accept either.
TEST(KeyboardGeometry, NameBoardDepthIsOneFusedMultiplyAdd) {
    // At this height a separate multiply and add round differently from the fused operation.
    const KeyboardGeometry g = keyboard_geometry({{0, 0}, {900, 120.5f}});
    EXPECT_EQ(g.board_bottom, 7.0f + 16.5850010f);
    EXPECT_NE(g.board_bottom, 7.0f + 16.5849991f);
    EXPECT_EQ(g.keys_top, g.board_bottom + 5.0f);
    EXPECT_FLOAT_EQ(g.white_bottom, 108.5f);
}

// The expected velocities follow 28 + 56 × effort + 42 × depth, so the front at full effort gives
// 126. On the black key's lower edge, which still belongs to it, effort 0 gives 28 + 42 = 70. One
// point lower C2 is struck at depth 156.2 / 243.26 = 0.642, which gives 54.97, rounded to 55.
TEST(KeyboardStrike, TopFrontAndBlackOverWhite) {
    const KeyboardGeometry g = keyboard_geometry(stage900);
    const auto keys = keyboard_keys(g);
    const float white_x = keys[1].rect.center().x;  // D2, no black key over its middle
    struct Case {
        const char* name;
        ui::Vec2 pointer;
        float effort;
        std::optional<sync::AuditionNote> request;
    };
    const KeyShape& c_sharp = keys[white_key_count];
    const Case cases[] = {
        {"top of a white key", {white_x, g.keys_top}, 0.5f, sync::AuditionNote{620, 38, 0, 56, 0}},
        {"front edge is 42 louder", {white_x, g.white_bottom}, 0.5f, sync::AuditionNote{620, 38, 0, 98, 0}},
        {"front at full effort", {white_x, g.white_bottom}, 1.0f, sync::AuditionNote{620, 38, 0, 126, 0}},
        {"a black key over a white one wins",
         {c_sharp.rect.center().x, c_sharp.rect.max.y},
         0.0f,
         sync::AuditionNote{620, 37, 0, 70, 0}},
        {"below a black key the white key under it sounds",
         {c_sharp.rect.center().x, c_sharp.rect.max.y + 1},
         0.0f,
         sync::AuditionNote{620, 36, 0, 55, 0}},
        {"above the keys on the felt", {white_x, g.keys_top - 1}, 0.5f, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strike(g, c.pointer, c.effort), c.request) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::player_kit
