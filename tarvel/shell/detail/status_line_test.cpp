/*
 * Checks the bar arithmetic, the number padding and the choice of left-hand text, mostly through
 * tables of named cases. The bar cases build small scores with score_of and call bar_position
 * directly. The left-text cases share one scripted player: a loop overwrites its device and key
 * fields for each row, and a last check adds an insert notice, so that step has to stay after the
 * loop.
 */
#include "tarvel/shell/detail/status_line.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "player-kit/text/player_catalog.hpp"
#include "test-support/player/scripted_session.hpp"

namespace tarvel::shell {
namespace {

// Sets just the two fields bar_position reads; the rest of the score keeps its defaults. Lengths
// are written as beats times ticks, so 64 * 480 at 480 ticks per beat is 64 beats, or 16 bars.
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
    // The rows cover both sides of each rule: 63.99 / 4 is 15.99, which truncates to 15 and stays
    // in bar 16, while 6 beats make 1.5 bars and count as 2. In the huge take both values reach
    // the cap, so the current bar is one more than the bar count.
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
    // A single digit gains one leading space on either side of the slash, which is why "4" follows
    // three spaces; 128 is wider than the minimum and is printed whole.
    const Case cases[] = {{{1, 16}, " 1  /  16"}, {{1, 4}, " 1  /   4"}, {{12, 128}, "12  /  128"}};
    for (const Case& c : cases) EXPECT_EQ(bar_position_text(c.position), c.text);
}

TEST(StatusLeftText, AKeptMessageShowsBeforeTheDeviceNoticeAndARefusedChartGivesItsReason) {
    test_support::ScriptedPlayer scripted = test_support::new_scripted_player(standalone_mode);
    // A reference into scripted, so changes made through it reach the same player for the whole
    // test.
    Player& player = scripted.player;
    struct Case {
        const char* name;
        bool device_failed;
        // An empty key leaves the text to the player's derived state; a key with a second argument
        // carries a reason as well.
        std::optional<StatusKey> key;
        olvan::Language language;
        std::string_view text;
    };
    const Case cases[] = {
        {"derived state", false, std::nullopt, olvan::Language::en, "Acoustic drums  \u00b7  Ready"},
        {"no message: the device notice", true, std::nullopt, olvan::Language::en,
         "Audio unavailable  \u00b7  Reconnect"},
        {"the device's own key is the notice", true, "device", olvan::Language::en,
         "Audio unavailable  \u00b7  Reconnect"},
        {"a failed export while audio is down", true, "failed", olvan::Language::en,
         "Acoustic drums  \u00b7  Couldn\u2019t read or save the file"},
        {"a finished save while audio is down", true, "saved", olvan::Language::de,
         "Akustisches Schlagzeug  \u00b7  Gespeichert"},
        {"a refused chart while audio is down", true, StatusKey("invalid", "Enter one to four chords per bar"),
         olvan::Language::en, "Acoustic drums  \u00b7  Enter one to four chords per bar"},
        {"a refused chart in the user's language", false, StatusKey("invalid", "invalid chord: invalid root: H7"),
         olvan::Language::de, "Akustisches Schlagzeug  \u00b7  Ung\u00fcltiger Akkord: ung\u00fcltiger Grundton: H7"},
        {"a reason the catalogue lacks, as written", false, StatusKey("invalid", "Incompatible instrument settings"),
         olvan::Language::fr, "Batterie acoustique  \u00b7  Incompatible instrument settings"},
        {"settings the session refused have no reason", false, "invalid", olvan::Language::en,
         "Acoustic drums  \u00b7  Check the chords or tempo"},
    };
    for (const Case& c : cases) {
        // Both fields are assigned for every row, so no row inherits the device state or key of
        // the one before it.
        player.device_failed = c.device_failed;
        player.status_key = c.key;
        EXPECT_EQ(status_left_text(player_kit::player_catalog(c.language), player), c.text) << c.name;
    }
    // An insert notice always carries a key of its own: it never holds the device notice back.
    player.insert_notice.emplace();
    player.insert_notice->status_key = "vstReady";
    player.device_failed = true;
    // The same key and device state as the failed export row, which kept its message; the insert
    // notice is the difference that lets the device notice through.
    player.status_key = "failed";
    EXPECT_EQ(status_left_text(player_kit::player_catalog(olvan::Language::en), player),
              "Audio unavailable  \u00b7  Reconnect");
}

}  // namespace
}  // namespace tarvel::shell
