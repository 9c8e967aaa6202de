/*
 * Checks the playhead and paging arithmetic on plain numbers, without drawing a panel. The tests
 * go from the tick under the playhead to the page, the beat under a pointer and finally the strip
 * text, which rests on the same tick. Cases past the end of the score run under both rules, since
 * wrap and cap differ only there. The scores are built with a length and a tick rate alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "player-kit/panel/display/clock/display_pages.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player_kit {
namespace {

player::PreparedScore score_of_beats(std::uint64_t beats, std::uint16_t tpb = 480) {
    player::PreparedScore score;
    score.length_ticks = beats * tpb;
    score.ticks_per_beat = tpb;
    return score;
}

TEST(Playhead, WrapsTheOwnPerformanceAndCapsAPartScope) {
    struct Case {
        const char* name;
        std::uint64_t length;
        double position;
        PlayheadRule rule;
        std::uint64_t tick;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 40 beats at 480 ticks are 19200 ticks. Beat 45 is tick 21600, which wraps to 2400 but is
    // capped at 19199.
    const Case cases[] = {
        {"inside the loop", 19200, 5.0, PlayheadRule::wrap, 2400},
        {"45 beats of a 40-beat loop wraps to beat 5", 19200, 45.0, PlayheadRule::wrap, 2400},
        {"a part scope holds the last tick", 19200, 45.0, PlayheadRule::cap, 19199},
        {"negative reads as 0", 19200, -3.0, PlayheadRule::wrap, 0},
        {"NaN reads as 0", 19200, nan, PlayheadRule::cap, 0},
        {"beyond range saturates before the wrap", 19200, 1e30, PlayheadRule::wrap,
         std::numeric_limits<std::uint64_t>::max() % 19200},
        {"a loop of length 0 gives tick 0", 0, 7.5, PlayheadRule::wrap, 0},
        {"a part scope of length 0 gives tick 0", 0, 7.5, PlayheadRule::cap, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(playhead_tick(c.length, 480, c.position, c.rule), c.tick) << c.name;
}

TEST(DisplayPages, PagesOfSixteenBeats) {
    EXPECT_EQ(total_beats(score_of_beats(12)), 12);
    EXPECT_EQ(last_page(12), 0);
    EXPECT_EQ(last_page(40), 2);
    EXPECT_EQ(page_beats(2, 40), (PageBeats{32, 40}));  // beats 33 to 40 counted from 1
    EXPECT_EQ(last_page(0), 0);
    player::PreparedScore ragged = score_of_beats(4);
    ragged.length_ticks += 1;  // a part beat still counts
    EXPECT_EQ(total_beats(ragged), 5);
}

TEST(DisplayPages, PlayingPageFollowsThePlayhead) {
    struct Case {
        double position;
        PlayheadRule rule;
        std::uint16_t page;
    };
    // Of 40 beats, position 45 wraps to beat 5 on page 0, or is capped at beat 39 on page 2; 17.9
    // counts as beat 17.
    const Case cases[] = {{45.0, PlayheadRule::wrap, 0},
                          {45.0, PlayheadRule::cap, 2},
                          {17.9, PlayheadRule::wrap, 1},
                          {-1.0, PlayheadRule::wrap, 0},
                          {1e9, PlayheadRule::cap, 2}};
    for (const Case& c : cases) EXPECT_EQ(playing_page(c.position, 40, c.rule), c.page) << c.position;
}

TEST(DisplayPages, BeatUnderThePointerStaysOnThePage) {
    // Sixteen beats over a width of 160 give 10 to a beat, so 69.9 still falls in the seventh one,
    // 16 + 6 = 22.
    PageBeats page{16, 32};
    EXPECT_EQ(beat_at_x(0.0f, 0.0f, 160.0f, page), 16);
    EXPECT_EQ(beat_at_x(69.9f, 0.0f, 160.0f, page), 22);
    EXPECT_EQ(beat_at_x(400.0f, 0.0f, 160.0f, page), 31);
    EXPECT_EQ(beat_at_x(-50.0f, 0.0f, 160.0f, page), 16);
    EXPECT_EQ(beat_at_x(std::nanf(""), 0.0f, 160.0f, page), 16);
}

TEST(StripText, BarOfSixteenReadInTheLoop) {
    player::PreparedScore score = score_of_beats(64);
    // 9.5 beats are 2.375 bars of four, so the third bar is showing.
    EXPECT_EQ(strip_position_text("Performance", score, 9.5, PlayheadRule::wrap), "Performance    \u00B7    03  /  16");
    // Two and a half loops on, the strip reads as in the first loop, never "18  /  16".
    EXPECT_EQ(strip_position_text("Performance", score, 9.5 + 2 * 64.0 + 32.0, PlayheadRule::wrap),
              "Performance    \u00B7    11  /  16");
    // Capped at tick 30719, the playhead is just short of 64 beats, which keeps the bar at 16
    // instead of 17.
    EXPECT_EQ(strip_position_text("Follow host", score, 300.0, PlayheadRule::cap),
              "Follow host    \u00B7    16  /  16");
    EXPECT_EQ(strip_position_text("Performance", score_of_beats(3), 0.0, PlayheadRule::wrap),
              "Performance    \u00B7    01  /  01");
}

}  // namespace
}  // namespace tarvel::player_kit
