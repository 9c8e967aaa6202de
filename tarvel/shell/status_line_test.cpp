/*
 * Checks the bar arithmetic, its padding and the left-hand text against fixed expectations. Scores
 * are built from just a length and a tick rate, the two fields the arithmetic reads. The cases run
 * from ordinary positions to non-finite ones, an empty take and lengths beyond 32 bits.
 */
#include "tarvel/shell/status_line.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "player-kit/text/player_catalog.hpp"

namespace tarvel::shell {
namespace {

// Lengths are in ticks, so callers write beats times rate: 64 * 480 is 64 beats, or 16 bars.
player::PreparedScore score_of(std::uint64_t length_ticks, std::uint16_t ticks_per_beat) {
    player::PreparedScore score;
    score.length_ticks = length_ticks;
    score.ticks_per_beat = ticks_per_beat;
    return score;
}

TEST(BarPosition, FourBeatBarsWrappedIntoTheTakeInSixtyFourBits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        player::PreparedScore score;
        double position;
        std::optional<BarPosition> expected;
    };
    // The huge take has about 4.6e18 bars, so both the count and the zero-based bar are clamped to
    // 4294967295; adding one for display then needs the 64-bit field.
    const Case cases[] = {
        {"start of playback", score_of(64 * 480, 480), 0.0, BarPosition{1, 16}},
        {"inside bar 3", score_of(64 * 480, 480), 9.5, BarPosition{3, 16}},
        {"last beat", score_of(64 * 480, 480), 63.99, BarPosition{16, 16}},
        {"after one loop: bar 2 again, never 18 / 16", score_of(64 * 480, 480), 64.0 + 4.0 + 3.0, BarPosition{2, 16}},
        {"part of a bar rounds the count up", score_of(6 * 480, 480), 0.0, BarPosition{1, 2}},
        {"NaN position is bar 1", score_of(64 * 480, 480), nan, BarPosition{1, 16}},
        {"infinite position is bar 1", score_of(64 * 480, 480), inf, BarPosition{1, 16}},
        {"negative position is bar 1", score_of(64 * 480, 480), -3.0, BarPosition{1, 16}},
        {"empty take", score_of(0, 480), 5.0, BarPosition{1, 0}},
        {"a huge take: the largest bar number plus one does not wrap",
         score_of(std::numeric_limits<std::uint64_t>::max(), 1), 1e30, BarPosition{4294967296ull, 4294967295ull}},
        {"no tick rate", score_of(1920, 0), 0.0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(bar_position(&c.score, c.position), c.expected) << c.name;
    EXPECT_EQ(bar_position(nullptr, 0.0), std::nullopt) << "no score, no right text";
}

TEST(BarPosition, NumbersArePaddedToTwoCharacters) {
    struct Case {
        BarPosition position;
        const char* text;
    };
    // Two characters is a minimum width, not a limit: 128 keeps its three digits and widens the
    // text.
    const Case cases[] = {{{1, 16}, " 1  /  16"}, {{1, 4}, " 1  /   4"}, {{12, 128}, "12  /  128"}};
    for (const Case& c : cases) EXPECT_EQ(bar_position_text(c.position), c.text);
}

TEST(StatusLeftText, PartAndStatusOrTheDeviceAndRetry) {
    const olvan::TextCatalog english = player_kit::player_catalog(olvan::Language::en);
    EXPECT_EQ(status_left_text(english, "thinking", false), "Acoustic drums  \u00b7  Preparing");
    EXPECT_EQ(status_left_text(english, "live", false), "Acoustic drums  \u00b7  Playing");
    // With the device failed the status key is ignored, so "idle" leaves no trace in the expected
    // text.
    EXPECT_EQ(status_left_text(english, "idle", true), "Audio unavailable  \u00b7  Reconnect");
}

}  // namespace
}  // namespace tarvel::shell
