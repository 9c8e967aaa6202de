/*
 * Runs single hits through the classifier and compares outcomes as text, so that a class and a
 * refusal can stand in the same table. The first test varies the hit in a song whose bars are 3840
 * ticks long. The second moves to 3/4 to show that bar lines come from the clock, and that a start
 * the clock cannot place is an error.
 */
#include "arranger-core/playability/drum_kit/detail/drum_classification.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "test-support/composer/drum_parts.hpp"

namespace tarvel::arranger {
namespace {

using drum_testing::drum_test_song;
using drum_testing::ghost_hit;
using drum_testing::loud_hit;

// Works on a copy and takes a plain function pointer, so only lambdas without captures fit.
DrumHit with(DrumHit hit, void (*change)(DrumHit&)) {
    change(hit);
    return hit;
}

std::string outcome(const std::expected<DrumHitClass, std::string>& result) {
    if (!result) return result.error();
    return *result == DrumHitClass::Required ? "required" : "optional";
}

TEST(DrumClassification, SeparatesTheGrooveFromItsOrnaments) {
    const auto song = drum_test_song();
    const auto clock = sequencer::song_clock(song);
    ASSERT_TRUE(clock.has_value());
    const DrummerSetup setup = default_drummer_setup();
    // The 3 is the index passed in the loop below, which shows that the text names the caller's
    // index.
    const std::string out_of_bounds =
        "event 3 must be nonempty and in bounds; zero velocity is only valid for a choke control";
    struct Case {
        const char* name;
        DrumHit hit;
        std::string expected;
    };
    // The song end is inclusive: a hit starting 10 ticks before it passes with a duration of 10
    // and fails with 11.
    const Case cases[] = {
        {"a ghost stroke", ghost_hit(DrumKind::Snare, 100), "optional"},
        {"a soft fill stroke",
         with(loud_hit(DrumKind::LowTom, 100),
              [](DrumHit& h) {
                  h.velocity = 64;
                  h.fill = 1;
              }),
         "optional"},
        {"a soft plain stroke", with(loud_hit(DrumKind::Snare, 100), [](DrumHit& h) { h.velocity = 30; }), "required"},
        {"a ghost above the ceiling", ghost_hit(DrumKind::Snare, 100, 65), "required"},
        {"a ghost at the ceiling", ghost_hit(DrumKind::Snare, 100, 64), "optional"},
        {"an accented ghost", with(ghost_hit(DrumKind::Snare, 100), [](DrumHit& h) { h.accent = 1; }), "required"},
        {"a ghost on the bar line", ghost_hit(DrumKind::Snare, 3840), "required"},
        {"a silent choke",
         with(ghost_hit(DrumKind::Crash, 100),
              [](DrumHit& h) {
                  // Silent, soft and marked as a fill, this hit would otherwise be refused or
                  // optional; the choke articulation overrides all of that.
                  h.articulation = drum_articulation::choke;
                  h.velocity = 0;
                  h.fill = 1;
              }),
         "required"},
        {"a silent plain stroke", with(ghost_hit(DrumKind::Snare, 100), [](DrumHit& h) { h.velocity = 0; }),
         out_of_bounds},
        {"velocity 128", with(loud_hit(DrumKind::Snare, 100), [](DrumHit& h) { h.velocity = 128; }), out_of_bounds},
        {"velocity 127", with(loud_hit(DrumKind::Snare, 100), [](DrumHit& h) { h.velocity = 127; }), "required"},
        {"zero duration", loud_hit(DrumKind::Snare, 100, 0), out_of_bounds},
        {"ending at the song end", loud_hit(DrumKind::Snare, song.length_ticks - 10, 10), "required"},
        {"ending past the song end", loud_hit(DrumKind::Snare, song.length_ticks - 10, 11), out_of_bounds},
        {"an end that overflows", loud_hit(DrumKind::Snare, 100, std::numeric_limits<std::uint64_t>::max()),
         out_of_bounds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(classify_drum_hit(c.hit, 3, song, *clock, setup)), c.expected);
    }
}

TEST(DrumClassification, FindsBarLinesOnTheSongsClock) {
    // 3/4 at 960: bars of 2880 ticks; 3840 is inside bar 1.
    sequencer::Song song = drum_test_song();
    song.time_signature = {3, 4};
    song.length_ticks = 4 * 2880;
    const auto clock = sequencer::song_clock(song);
    ASSERT_TRUE(clock.has_value());
    const DrummerSetup setup = default_drummer_setup();
    // Tick 2880 is offset 0 of bar 1, so the ghost must sound. Tick 3840 is 960 ticks into that
    // bar, so the same ghost may be dropped, although it was a bar line in the first test.
    EXPECT_EQ(outcome(classify_drum_hit(ghost_hit(DrumKind::Snare, 2880), 0, song, *clock, setup)), "required");
    EXPECT_EQ(outcome(classify_drum_hit(ghost_hit(DrumKind::Snare, 3840), 0, song, *clock, setup)), "optional");

    // A clock that cannot place the start gives the clock's own text.
    const auto short_clock = sequencer::build_clock(3, 4, 960, 1000, {}, 0);
    ASSERT_TRUE(short_clock.has_value());
    // The song is 11520 ticks long, so tick 2000 passes the bounds check and it is the 1000-tick
    // clock that refuses it.
    const auto unplaced = classify_drum_hit(ghost_hit(DrumKind::Snare, 2000), 0, song, *short_clock, setup);
    ASSERT_FALSE(unplaced.has_value());
    sequencer::ClockError expected{sequencer::ClockError::Kind::InvalidRange};
    // The clock reports the one tick it could not place as both start and end.
    expected.start = 2000;
    expected.end = 2000;
    expected.length_ticks = 1000;
    EXPECT_EQ(unplaced.error(), sequencer::to_string(expected));
}

}  // namespace
}  // namespace tarvel::arranger
