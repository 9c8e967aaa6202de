/*
 * Checks how comping controls reshape chords and strokes, using a chart of four 1920-tick chords.
 * Each case puts controls on that song, builds the lane and compares the recut chords with their
 * origins, or the exact error text. The last test passes a built lane on to the stroke list, as
 * that function reads the lane's controls.
 */
#include "arranger-core/strum/catalog/score/lane.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

using planner_test::Chart;

// Takes the kind as a bare number so that the cases can use the same numbers that the lane code
// switches on.
sequencer::PlaybackInstruction comping(std::uint64_t start, std::uint64_t end, std::uint8_t kind) {
    return {start, end, static_cast<sequencer::InstructionKind>(kind), sequencer::PlaybackTarget::Comping};
}

// Four one-bar chords (1920 ticks each) with the given comping controls.
sequencer::Song song_with(std::vector<sequencer::PlaybackInstruction> controls,
                          std::span<const std::string_view> progression = planner_test::default_progression) {
    Chart chart;
    chart.progression = progression;
    sequencer::Song song = planner_test::chart_song(chart);
    song.playback_instructions = std::move(controls);
    return song;
}

// A flat copy of the lane chord fields that recutting decides, joined with the origin from the
// separate map so that one comparison covers both.
struct LaneChord {
    std::string id;
    std::uint64_t start;
    std::uint64_t length;
    std::string origin;
    bool operator==(const LaneChord&) const = default;
    // GoogleTest finds this function by argument lookup and uses it to print readable values when
    // a comparison fails.
    friend void PrintTo(const LaneChord& c, std::ostream* os) {
        *os << c.id << " [" << c.start << " +" << c.length << "] from " << c.origin;
    }
};

std::vector<LaneChord> lane_chords(const ControlledLane& lane) {
    // The lookup throws when a lane chord has no origin, so a missing map entry fails the test
    // too.
    std::vector<LaneChord> chords;
    for (const auto& c : lane.song.chords) {
        chords.push_back({c.id, c.start_tick, c.length_ticks, lane.chord_origin.at(c.id)});
    }
    return chords;
}

TEST(ControlledLane, ChordsAreRecutAtEveryControlBoundary) {
    struct Case {
        std::string_view name;
        std::vector<sequencer::PlaybackInstruction> controls;
        std::vector<LaneChord> chords;
    };
    // The lengths follow from the cuts. In the hold case the strike starts at 960 and the hold
    // ends at 2400, so chord-0 sounds for 1440 ticks there and chord-1 gets only 3840 - 2400 =
    // 1440. In the first case the split at 960 leaves two pieces of 960 with the same origin.
    const Case cases[] = {
        {"a strike in mid-chord splits it",
         {comping(960, 1920, 1)},
         {{"guitar-control-0", 0, 960, "chord-0"},
          {"guitar-control-1", 960, 960, "chord-0"},
          {"guitar-control-2", 1920, 1920, "chord-1"},
          {"guitar-control-3", 3840, 1920, "chord-2"},
          {"guitar-control-4", 5760, 1920, "chord-3"}}},
        {"a suppression inside one chord splits nothing",
         {comping(480, 960, 2)},
         {{"guitar-control-0", 0, 1920, "chord-0"},
          {"guitar-control-1", 1920, 1920, "chord-1"},
          {"guitar-control-2", 3840, 1920, "chord-2"},
          {"guitar-control-3", 5760, 1920, "chord-3"}}},
        {"a suppression at tick 0 carries no chord",
         {comping(0, 480, 2)},
         {{"guitar-control-0", 480, 1440, "chord-0"},
          {"guitar-control-1", 1920, 1920, "chord-1"},
          {"guitar-control-2", 3840, 1920, "chord-2"},
          {"guitar-control-3", 5760, 1920, "chord-3"}}},
        {"a hold carries its strike's chord across the next chord",
         {comping(960, 1920, 1), comping(1920, 2400, 0)},
         {{"guitar-control-0", 0, 960, "chord-0"},
          {"guitar-control-1", 960, 1440, "chord-0"},
          {"guitar-control-2", 2400, 1440, "chord-1"},
          {"guitar-control-3", 3840, 1920, "chord-2"},
          {"guitar-control-4", 5760, 1920, "chord-3"}}},
        {"silence takes no chord",
         {comping(1920, 3840, 3)},
         {{"guitar-control-0", 0, 1920, "chord-0"},
          {"guitar-control-1", 3840, 1920, "chord-2"},
          {"guitar-control-2", 5760, 1920, "chord-3"}}},
    };
    for (const Case& c : cases) {
        const auto lane = build_controlled_lane(song_with(c.controls));
        ASSERT_TRUE(lane.has_value()) << c.name << ": " << format_guitar_error(lane.error());
        EXPECT_EQ(lane_chords(*lane), c.chords) << c.name;
        // The inputs are already ordered and do not overlap, so normalization is expected to hand
        // them back unchanged.
        EXPECT_EQ(lane->controls, c.controls) << c.name;
    }
}

TEST(ControlledLane, RefusesControlsThatCannotBePlayed) {
    // The second bar, from 1920 to 3840, has no chord; the last two cases place their controls
    // there.
    constexpr std::string_view with_no_chord[] = {"C", "N.C.", "G", "Em"};
    struct Case {
        std::string_view name;
        sequencer::Song song;
        std::string_view text;  // empty = accepted
    };
    // The first two cases break the hold rule in different ways: one leaves a gap of a single
    // tick, the other touches its predecessor, but that is kind 4. The last two show that N.C. is
    // refused for a strike and accepted under silence.
    const Case cases[] = {
        {"hold one tick after its strike", song_with({comping(0, 480, 1), comping(481, 960, 0)}),
         "guitar control: a hold continuation requires its contiguous captured guitar strike; a "
         "clipped source cannot manufacture one"},
        {"hold after a shot", song_with({comping(0, 480, 4), comping(480, 960, 0)}),
         "guitar control: a hold continuation requires its contiguous captured guitar strike; a "
         "clipped source cannot manufacture one"},
        {"shot over N.C.", song_with({comping(1920, 2400, 4)}, with_no_chord),
         "guitar control: a guitar strike over N.C. must be authored as Silence, not an invented "
         "chord"},
        {"silence over N.C.", song_with({comping(1920, 3840, 3)}, with_no_chord), ""},
    };
    for (const Case& c : cases) {
        const auto lane = build_controlled_lane(c.song);
        // An accepted case checks only that a lane was built; its chords are covered by the
        // previous test.
        if (c.text.empty()) {
            EXPECT_TRUE(lane.has_value()) << c.name;
        } else {
            ASSERT_FALSE(lane.has_value()) << c.name;
            EXPECT_EQ(format_guitar_error(lane.error()), c.text) << c.name;
        }
    }
    // Moving the last chord to 6400 opens a gap from 5760, where the third chord ends, to 6400.
    // The strike at 6000 falls into it. The new length of 1280 keeps the chord's end at 7680, so
    // the song still passes validation and the strike rule is what fails.
    sequencer::Song gap = song_with({comping(6000, 6400, 1)});
    gap.chords.back().start_tick = 6400;  // no chord sounds at 6000
    gap.chords.back().length_ticks = 1280;
    const auto lane = build_controlled_lane(gap);
    ASSERT_FALSE(lane.has_value());
    EXPECT_EQ(format_guitar_error(lane.error()),
              "guitar control: a guitar strike needs concrete harmony at its exact start");
}

TEST(ControlledLane, StrikesAddAnchoredDownstrokesAndControlsSilenceThePlannedOnes) {
    // Kind 4 strikes and kind 2 does not, so only the first control starts a lane chord. The
    // segments from 960, 1200 and 1440 join it, which gives one chord up to 1920.
    const auto lane = build_controlled_lane(song_with({comping(480, 960, 4), comping(1200, 1440, 2)}));
    ASSERT_TRUE(lane.has_value());
    // The shot at 480 starts lane chord 1 ([480, 1920)); the stroke at 1300 lies in the kind-2 span.
    ASSERT_EQ(lane->song.chords[1].start_tick, 480u);
    // Three planned strokes cover the three outcomes. The one at 480 is inside the kind 4 span and
    // gives way to the control's own stroke, the one at 1300 is removed with nothing in its place,
    // and the one at 1500 passes unchanged.
    const std::vector<StrokeEvent> planned = {
        {480, 1, 0, 1, 0, 0, 0}, {1300, 0, 0, 0, 0, 0, 0}, {1500, 1, 0, 1, 0, 0, 0}};
    const auto list = lane_stroke_list(*lane, lane->song.chords[1], planned);
    const std::vector<StrokeEvent> expected = {{480, 0, 0, 0, 1, 1, 0}, {1500, 1, 0, 1, 0, 0, 0}};
    EXPECT_EQ(list, expected);
}

}  // namespace
}  // namespace tarvel::arranger
