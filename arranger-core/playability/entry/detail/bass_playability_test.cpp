/*
 * Tests the bass playability pass on short handmade lines that are inspected after the call.
 * Helpers build a valid song and simple events, and extract the starts or pitches to compare. A
 * single call runs thinning, leap repair and trimming together, so the tests for one step choose
 * notes that leave the others idle: wide spacing in the leap cases, small intervals in the timing
 * cases.
 */
#include "arranger-core/playability/entry/bass_playability.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

// One millisecond is 1.92 ticks in this song at a ceiling of 120, which is the figure to use when
// adding a recovery case.
sequencer::Song test_song() {
    sequencer::Song song;
    song.tempo = 120.0f;
    song.ticks_per_quarter = 960;
    song.length_ticks = 96000;
    return song;
}

// The kind stays at the BassEvent default, which has to be a sounding one, or the out-of-range
// cases built from plain notes would not be refused.
BassEvent note(std::uint64_t start, std::uint8_t pitch, std::uint64_t duration = 20, std::uint8_t accent = 0) {
    BassEvent event;
    event.start_tick = start;
    event.duration_ticks = duration;
    event.pitch = pitch;
    event.accent = accent;
    return event;
}

BassEvent with_kind(BassEvent event, std::uint8_t kind) {
    event.kind = kind;
    return event;
}

std::vector<std::uint64_t> starts(const std::vector<BassEvent>& line) {
    std::vector<std::uint64_t> result;
    for (const BassEvent& event : line) result.push_back(event.start_tick);
    return result;
}

std::vector<std::uint8_t> pitches(const std::vector<BassEvent>& line) {
    std::vector<std::uint8_t> result;
    for (const BassEvent& event : line) result.push_back(event.pitch);
    return result;
}

TEST(BassPlayability, RefusesBadInputAndLeavesTheLineUnchanged) {
    sequencer::Song bad_song = test_song();
    bad_song.length_ticks = 0;
    // Asks the validator for the expected text, so the test checks that the message is passed on,
    // whatever its wording.
    const std::string bad_song_text = sequencer::to_string(sequencer::validate_song(bad_song).error());
    constexpr const char* limits_text =
        "invalid generation options: bass recovery must be 1..=1000 ms and maximum leap 12..=24 "
        "semitones";
    constexpr const char* range_text =
        "invalid generation options: bass playability requires pitched notes in MIDI range 28..=55";

    struct Case {
        const char* name;
        std::uint16_t recovery_ms;
        std::uint8_t max_leap;
        sequencer::Song song;
        std::vector<BassEvent> line;
        float ceiling;
        std::string text;
    };
    // The limit cases sit one step outside each end of 12..=24 and 1..=1000. Where the recovery
    // and the song are both bad, the limits text is expected, which fixes the order of those two
    // checks.
    const std::vector<Case> cases = {
        {"leap 11", 30, 11, test_song(), {note(0, 40)}, 120.0f, limits_text},
        {"leap 25", 30, 25, test_song(), {note(0, 40)}, 120.0f, limits_text},
        {"recovery 0", 0, 12, test_song(), {note(0, 40)}, 120.0f, limits_text},
        {"recovery 1001", 1001, 12, test_song(), {note(0, 40)}, 120.0f, limits_text},
        {"limits before the song", 0, 12, bad_song, {note(0, 40)}, 120.0f, limits_text},
        {"invalid song passes its text on", 30, 12, bad_song, {note(0, 40)}, 120.0f, bad_song_text},
        {"ceiling above 320",
         30,
         12,
         test_song(),
         {note(0, 40)},
         320.5f,
         "invalid generation options: playability tempo ceiling must cover the song tempo and be "
         "at most 320 BPM"},
        {"pitched note below the range", 30, 12, test_song(), {note(0, 40), note(500, 27)}, 120.0f, range_text},
        {"pitched note above the range", 30, 12, test_song(), {note(0, 56)}, 120.0f, range_text},
        // The leap repair treats every kind but 0 as sounding; such a note out of range must be
        // refused here, not reach the repair's invariant.
        {"kind 2 out of range", 30, 12, test_song(), {note(0, 40), with_kind(note(500, 90), 2)}, 120.0f, range_text},
        {"kind 255 out of range", 30, 12, test_song(), {with_kind(note(0, 0), 255)}, 120.0f, range_text},
    };
    for (const Case& c : cases) {
        std::vector<BassEvent> line = c.line;
        const auto result = check_bass_playability(c.recovery_ms, c.max_leap, c.song, line, c.ceiling);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(to_string(result.error()), c.text) << c.name;
        // Compares whole events, so a partial edit would show, for example in the cases where a
        // good note comes before the refused one.
        EXPECT_EQ(line, c.line) << c.name;
    }
}

// Pitch 0 is outside the range and 28 semitones from the first note, so this passes only if both
// walks skip the event by its kind.
TEST(BassPlayability, UnpitchedNotesPassTheRangeCheckAndTheLeapWalk) {
    std::vector<BassEvent> line = {note(0, 28), with_kind(note(500, 0), 0), note(1000, 40)};
    const auto result = check_bass_playability(30, 12, test_song(), line, 120.0f);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->repitched_notes, 0u);  // 28 -> 40 is 12: the unpitched note is not between
    EXPECT_EQ(line[1].kind, 0);
}

TEST(BassPlayability, RecoveryKeepsAccentedNotesFirstThenEarlierOnes) {
    // 960 ticks per quarter, 120 BPM, 30 ms: r = 58 ticks (57.6 rounded up).
    struct Case {
        const char* name;
        std::vector<BassEvent> line;
        std::vector<std::uint64_t> kept_starts;
        std::uint64_t dropped;
    };
    // In the last case the accented note at 100 is visited first. The notes at 50 and 150 are each
    // 50 ticks from it, under the required 58, so both go, although they are 100 ticks apart and
    // could have stayed without it.
    const std::vector<Case> cases = {
        {"accented later note wins", {note(0, 40), note(40, 40, 20, 1)}, {40}, 1},
        {"accented earlier note wins", {note(0, 40, 20, 1), note(40, 40)}, {0}, 1},
        {"unaccented: the earlier stays", {note(40, 40), note(0, 40)}, {0}, 1},
        {"57 ticks apart is too close", {note(0, 40), note(57, 40)}, {0}, 1},
        {"58 ticks apart is enough", {note(0, 40), note(58, 40)}, {0, 58}, 0},
        {"same tick: the one visited second goes", {note(0, 40, 10), note(0, 45, 30)}, {0}, 1},
        {"a kept start blocks on both sides", {note(100, 40, 20, 1), note(50, 40), note(150, 40)}, {100}, 2},
    };
    for (const Case& c : cases) {
        std::vector<BassEvent> line = c.line;
        const auto result = check_bass_playability(30, 12, test_song(), line, 120.0f);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(starts(line), c.kept_starts) << c.name;
        EXPECT_EQ(result->dropped_notes, c.dropped) << c.name;
    }
    // The table compares starts, which cannot tell two notes on tick 0 apart. The pitch shows that
    // the one listed first survived.
    std::vector<BassEvent> same_tick = {note(0, 40, 10), note(0, 45, 30)};
    ASSERT_TRUE(check_bass_playability(30, 12, test_song(), same_tick, 120.0f));
    EXPECT_EQ(same_tick[0].pitch, 40);
}

TEST(BassPlayability, LeapsMoveIntoTheNearestAllowedOctave) {
    struct Case {
        const char* name;
        std::vector<BassEvent> line;
        std::uint8_t max_leap;
        std::vector<std::uint8_t> pitches;
        std::uint64_t repitched;
    };
    // After 45, pitch 28 is 17 away; its class also offers 40 and 52, both within 12, and 40 is
    // nearer to the original. After 55 the same pitch has to become 52, because 40 is 15 away. The
    // case with a limit of 24 leaps by exactly that much and stays.
    const std::vector<Case> cases = {
        {"28 then 55 becomes 31", {note(0, 28), note(500, 55)}, 12, {28, 31}, 1},
        {"an interval of exactly the limit stays", {note(0, 28), note(500, 40)}, 12, {28, 40}, 0},
        {"the repaired pitch is the next reference", {note(0, 28), note(500, 55), note(1000, 50)}, 12, {28, 31, 38}, 2},
        {"a wider limit leaves the leap", {note(0, 28), note(500, 52)}, 24, {28, 52}, 0},
        {"the nearest of several in reach", {note(0, 45), note(500, 28)}, 12, {45, 40}, 1},
        {"nearest in reach from above", {note(0, 55), note(500, 28)}, 12, {55, 52}, 1},
    };
    // Starts 500 ticks apart are far beyond the 58-tick recovery, so no note is dropped and the
    // pitches line up with the expected list.
    for (const Case& c : cases) {
        std::vector<BassEvent> line = c.line;
        const auto result = check_bass_playability(30, c.max_leap, test_song(), line, 120.0f);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(pitches(line), c.pitches) << c.name;
        EXPECT_EQ(result->repitched_notes, c.repitched) << c.name;
    }
}

// A kind other than unpitched takes part in the leap walk, and the repair overwrites its kind
// along with its pitch. The move from 55 to 31 is the one from the table above.
TEST(BassPlayability, RepitchedNotesOfOtherKindsBecomePitched) {
    std::vector<BassEvent> line = {note(0, 28), with_kind(note(500, 55), 2)};
    const auto result = check_bass_playability(30, 12, test_song(), line, 120.0f);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->repitched_notes, 1u);
    EXPECT_EQ(line[1].pitch, 31);
    EXPECT_EQ(line[1].kind, bass_kind_pitched);
}

TEST(BassPlayability, NotesEndByTheNextStartAndLeaveInTimeOrder) {
    // The gaps of 480 and 520 ticks exceed the recovery and the pitches differ by 3, so nothing is
    // dropped or moved. The accented note also sorts first in the thinning, which is why the order
    // is checked after the whole pass.
    std::vector<BassEvent> line = {note(1000, 40, 5000), note(0, 40, 2000, 1), note(480, 43, 100)};
    const auto result = check_bass_playability(30, 12, test_song(), line, 120.0f);
    ASSERT_TRUE(result);
    EXPECT_EQ(starts(line), (std::vector<std::uint64_t>{0, 480, 1000}));
    EXPECT_EQ(line[0].duration_ticks, 480u);   // cut to end exactly at the next start
    EXPECT_EQ(line[1].duration_ticks, 100u);   // already short enough
    EXPECT_EQ(line[2].duration_ticks, 5000u);  // the last note keeps its duration
}

}  // namespace
}  // namespace tarvel::arranger
