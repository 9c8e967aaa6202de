/*
 * Exercises normalizing, checking, clipping, remapping and comparing of playback instruction lists
 * through their public functions. Most tests walk a table of named cases and attach the case name
 * to the failure output; failures are mostly compared as rendered text, so the exact wording of
 * the error messages is under test as well. Inputs that break several rules at once fix which
 * check wins. `on` and `range` build the values, and expected lists are written in canonical
 * order, which is start first and then target.
 */
#include "sequencer-core/model/playback_instructions.hpp"

#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace tarvel::sequencer {
namespace {

using Kind = InstructionKind;
using Target = PlaybackTarget;
using List = std::vector<PlaybackInstruction>;

PlaybackInstruction on(Target target, Kind kind, std::uint64_t start, std::uint64_t end) {
    return {.start_tick = start, .end_tick = end, .kind = kind, .target = target};
}

// The source span comes first, then the place it is performed; no check is made here, so cases can
// build invalid ranges on purpose.
PerformanceRange range(std::uint64_t source_start, std::uint64_t source_end, std::uint64_t performance_start,
                       std::uint64_t performance_end) {
    return {source_start, source_end, performance_start, performance_end};
}

// A success yields a marker that matches no expected message, so a call that should have failed
// shows up as a plain text mismatch. Taking any result type lets it serve the list, the single
// instruction and the `void` variants alike.
std::string error_text(const auto& result) {
    if (result) return "<success>";
    return to_string(result.error());
}

TEST(PlaybackTargetTest, NamesAreTheEnumeratorNames) {
    EXPECT_EQ(to_string(Target::Bass), "Bass");
    EXPECT_EQ(to_string(Target::Drums), "Drums");
    EXPECT_EQ(to_string(Target::Comping), "Comping");
}

TEST(NormalizeTest, RejectsInvalidListsWithTheFirstFailingCheck) {
    struct Case {
        const char* name;
        List instructions;
        std::uint64_t length;
        std::string message;
    };
    // In the case with three instructions, the Drums spans overlap at tick 240, but the Bass span
    // 900..2000 runs past 1000. The whole list is scanned for bad spans before sorting, so index 2
    // is reported and not the overlap. Indices refer to the list as passed in. The reversed
    // Comping pair still reports 240, as overlaps are looked for after sorting by start.
    const Case cases[] = {
        {"empty timeline wins for an empty list", {}, 0, "playback instruction timeline must be nonempty"},
        {"empty timeline wins over a bad span",
         {on(Target::Drums, Kind::Shot, 5, 3)},
         0,
         "playback instruction timeline must be nonempty"},
        {"empty span",
         {on(Target::Drums, Kind::Shot, 0, 0)},
         100,
         "instruction 0 has an empty, reversed, or out-of-bounds span"},
        {"reversed span reports its list position",
         {on(Target::Drums, Kind::Shot, 0, 10), on(Target::Bass, Kind::Shot, 5, 3)},
         100,
         "instruction 1 has an empty, reversed, or out-of-bounds span"},
        {"one tick past the timeline",
         {on(Target::Comping, Kind::Silence, 50, 101)},
         100,
         "instruction 0 has an empty, reversed, or out-of-bounds span"},
        {"span check runs before the overlap check",
         {on(Target::Drums, Kind::Silence, 0, 480), on(Target::Drums, Kind::Shot, 240, 720),
          on(Target::Bass, Kind::Shot, 900, 2000)},
         1000,
         "instruction 2 has an empty, reversed, or out-of-bounds span"},
        {"overlap names the target and the later start",
         {on(Target::Drums, Kind::Silence, 0, 480), on(Target::Drums, Kind::Shot, 240, 720)},
         1000,
         "playback instructions overlap for Drums at tick 240"},
        {"overlap is found whatever the list order",
         {on(Target::Comping, Kind::Shot, 240, 720), on(Target::Comping, Kind::Silence, 0, 480)},
         1000,
         "playback instructions overlap for Comping at tick 240"},
        {"equal starts overlap",
         {on(Target::Bass, Kind::Silence, 100, 200), on(Target::Bass, Kind::Silence, 100, 150)},
         1000,
         "playback instructions overlap for Bass at tick 100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_text(normalize_playback_instructions(c.instructions, c.length)), c.message) << c.name;
        EXPECT_EQ(error_text(check_playback_instructions(c.instructions, c.length)), c.message) << c.name;
    }
}

TEST(NormalizeTest, SortsByStartThenTargetAndMergesOnlyQuietRuns) {
    struct Case {
        const char* name;
        List instructions;
        std::uint64_t length;
        List expected;
    };
    // Joining needs the same target, the same quiet kind and touching ends. Silences given as
    // 200..300, 0..100 and 100..200 are sorted first and then grow into 0..300, while 0..400 and
    // 480..960 leave a gap and stay apart. In the last case Drums and Comping both start at 0, so
    // target order puts Drums first, and Bass at 960 comes last despite leading the input.
    const Case cases[] = {
        {"empty list on a one-tick timeline", {}, 1, {}},
        {"a span may end at the timeline length",
         {on(Target::Drums, Kind::Shot, 0, 960)},
         960,
         {on(Target::Drums, Kind::Shot, 0, 960)}},
        {"abutting silences merge",
         {on(Target::Drums, Kind::Silence, 0, 480), on(Target::Drums, Kind::Silence, 480, 960)},
         960,
         {on(Target::Drums, Kind::Silence, 0, 960)}},
        {"merging follows time, not list order",
         {on(Target::Drums, Kind::Silence, 200, 300), on(Target::Drums, Kind::Silence, 0, 100),
          on(Target::Drums, Kind::Silence, 100, 200)},
         960,
         {on(Target::Drums, Kind::Silence, 0, 300)}},
        {"abutting suppressions merge",
         {on(Target::Bass, Kind::SuppressAttacks, 0, 10), on(Target::Bass, Kind::SuppressAttacks, 10, 20)},
         20,
         {on(Target::Bass, Kind::SuppressAttacks, 0, 20)}},
        {"silences of different targets stay apart",
         {on(Target::Drums, Kind::Silence, 0, 480), on(Target::Comping, Kind::Silence, 480, 960)},
         960,
         {on(Target::Drums, Kind::Silence, 0, 480), on(Target::Comping, Kind::Silence, 480, 960)}},
        {"abutting shots stay two strikes",
         {on(Target::Drums, Kind::Shot, 0, 480), on(Target::Drums, Kind::Shot, 480, 960)},
         960,
         {on(Target::Drums, Kind::Shot, 0, 480), on(Target::Drums, Kind::Shot, 480, 960)}},
        {"abutting holds stay apart",
         {on(Target::Comping, Kind::HoldAttack, 0, 480), on(Target::Comping, Kind::HoldContinuation, 480, 960)},
         960,
         {on(Target::Comping, Kind::HoldAttack, 0, 480), on(Target::Comping, Kind::HoldContinuation, 480, 960)}},
        {"silence next to suppression stays apart",
         {on(Target::Drums, Kind::Silence, 0, 480), on(Target::Drums, Kind::SuppressAttacks, 480, 960)},
         960,
         {on(Target::Drums, Kind::Silence, 0, 480), on(Target::Drums, Kind::SuppressAttacks, 480, 960)}},
        {"silences with a gap stay apart",
         {on(Target::Drums, Kind::Silence, 0, 400), on(Target::Drums, Kind::Silence, 480, 960)},
         960,
         {on(Target::Drums, Kind::Silence, 0, 400), on(Target::Drums, Kind::Silence, 480, 960)}},
        {"start first, then target Bass, Drums, Comping",
         {on(Target::Bass, Kind::Shot, 960, 1920), on(Target::Comping, Kind::Silence, 0, 960),
          on(Target::Drums, Kind::Shot, 0, 480)},
         1920,
         {on(Target::Drums, Kind::Shot, 0, 480), on(Target::Comping, Kind::Silence, 0, 960),
          on(Target::Bass, Kind::Shot, 960, 1920)}},
    };
    for (const Case& c : cases) {
        const auto result = normalize_playback_instructions(c.instructions, c.length);
        // Has to stop the test: reading the value of a failed result on the next line would be
        // undefined.
        ASSERT_TRUE(result) << c.name << ": " << error_text(result);
        EXPECT_EQ(*result, c.expected) << c.name;
    }
}

TEST(NormalizeTest, AcceptsAtMost65536Instructions) {
    List instructions;
    // One-tick Shots side by side never overlap and never join, so the output keeps exactly as
    // many entries as the input.
    for (std::uint64_t tick = 0; tick < max_playback_instructions; ++tick) {
        instructions.push_back(on(Target::Drums, Kind::Shot, tick, tick + 1));
    }
    const auto full = normalize_playback_instructions(instructions, max_playback_instructions + 1);
    ASSERT_TRUE(full) << error_text(full);
    EXPECT_EQ(full->size(), max_playback_instructions);

    // The added Bass span is valid and overlaps nothing on its own target, so the count is the
    // only rule left to break.
    instructions.push_back(on(Target::Bass, Kind::Shot, 0, 1));
    EXPECT_EQ(error_text(normalize_playback_instructions(instructions, max_playback_instructions + 1)),
              "playback instruction count exceeds 65536");
}

TEST(ClipInstructionTest, CutsTheBeginningAwayFromStrikes) {
    struct Case {
        const char* name;
        PlaybackInstruction instruction;
        std::uint64_t window_start;
        std::uint64_t window_end;
        std::uint64_t offset;
        std::optional<PlaybackInstruction> expected;
    };
    // The Shot 900..1000 in window 960..2880 keeps ticks 960..1000, which become 0..40, and it
    // turns into SuppressAttacks because its strike at 900 is gone. With offset 5000, the
    // HoldAttack 100..300 in window 100..200 becomes 5000..5100 and keeps its kind, as it starts
    // on the window's first tick. The window 200..100 gives a start of 200 and an end of 100,
    // hence no piece.
    const Case cases[] = {
        {"hold cut at its start continues", on(Target::Comping, Kind::HoldAttack, 0, 1920), 960, 2880, 0,
         on(Target::Comping, Kind::HoldContinuation, 0, 960)},
        {"shot cut at its start suppresses", on(Target::Comping, Kind::Shot, 900, 1000), 960, 2880, 0,
         on(Target::Comping, Kind::SuppressAttacks, 0, 40)},
        {"shot on the window start keeps its strike", on(Target::Comping, Kind::Shot, 960, 1000), 960, 2880, 0,
         on(Target::Comping, Kind::Shot, 0, 40)},
        {"cut only at the end keeps the kind", on(Target::Drums, Kind::Shot, 900, 1000), 0, 950, 0,
         on(Target::Drums, Kind::Shot, 900, 950)},
        {"silence stays silence", on(Target::Bass, Kind::Silence, 0, 500), 100, 200, 0,
         on(Target::Bass, Kind::Silence, 0, 100)},
        {"continuation stays continuation", on(Target::Bass, Kind::HoldContinuation, 0, 500), 100, 200, 0,
         on(Target::Bass, Kind::HoldContinuation, 0, 100)},
        {"offset moves the cut span", on(Target::Drums, Kind::HoldAttack, 100, 300), 100, 200, 5000,
         on(Target::Drums, Kind::HoldAttack, 5000, 5100)},
        {"ending at the window start misses", on(Target::Drums, Kind::Shot, 0, 100), 100, 200, 0, std::nullopt},
        {"starting at the window end misses", on(Target::Drums, Kind::Shot, 200, 300), 100, 200, 0, std::nullopt},
        {"a reversed window meets nothing", on(Target::Drums, Kind::Shot, 0, 300), 200, 100, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = clip_instruction(c.instruction, c.window_start, c.window_end, c.offset);
        ASSERT_TRUE(result) << c.name << ": " << error_text(result);
        // The result wraps an optional, so this compares both whether a piece exists and its
        // contents.
        EXPECT_EQ(*result, c.expected) << c.name;
    }
}

TEST(ClipInstructionTest, ReportsAnOffsetThatOverflows) {
    // The start moves to the maximum minus 5 and fits; the end would land 5 past the maximum, so
    // it is the second addition that fails.
    const auto result =
        clip_instruction(on(Target::Drums, Kind::Shot, 10, 20), 0, 100, std::numeric_limits<std::uint64_t>::max() - 15);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, PlaybackInstructionError::Kind::TickOverflow);
    EXPECT_EQ(to_string(result.error()), "playback instruction tick arithmetic overflowed");
}

TEST(ClipPlaybackInstructionsTest, ReturnsTheWindowRebasedAtZero) {
    const List instructions = {
        on(Target::Comping, Kind::HoldAttack, 0, 1920), on(Target::Drums, Kind::Shot, 900, 1000),
        on(Target::Bass, Kind::Shot, 960, 1000), on(Target::Drums, Kind::Silence, 2880, 3000),  // outside the window
    };
    const auto result = clip_playback_instructions(instructions, 3840, 960, 2880);
    ASSERT_TRUE(result) << error_text(result);
    // The starts 0, 900 and 960 all become 0, so target order alone now decides and Bass moves to
    // the front. The pieces that began before 960 lose their strikes; the Bass Shot starts exactly
    // there and keeps it. The Silence at 2880 begins on the exclusive window end and drops out.
    const List expected = {
        on(Target::Bass, Kind::Shot, 0, 40),
        on(Target::Drums, Kind::SuppressAttacks, 0, 40),
        on(Target::Comping, Kind::HoldContinuation, 0, 960),
    };
    EXPECT_EQ(*result, expected);
}

TEST(ClipPlaybackInstructionsTest, RejectsBadWindowsAfterTheListItself) {
    struct Case {
        const char* name;
        List instructions;
        std::uint64_t length;
        std::uint64_t clip_start;
        std::uint64_t clip_end;
        std::string message;
    };
    const std::string bad_window = "clip range is empty, reversed, or outside the source timeline";
    // The last case has both an empty span and a reversed window, which shows that the list is
    // validated before the window. With a length of 1000, a window ending at 1001 is one tick too
    // far.
    const Case cases[] = {
        {"empty window", {}, 1000, 100, 100, bad_window},
        {"reversed window", {}, 1000, 200, 100, bad_window},
        {"window past the timeline", {}, 1000, 0, 1001, bad_window},
        {"list errors come first",
         {on(Target::Drums, Kind::Shot, 0, 0)},
         1000,
         200,
         100,
         "instruction 0 has an empty, reversed, or out-of-bounds span"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_text(clip_playback_instructions(c.instructions, c.length, c.clip_start, c.clip_end)), c.message)
            << c.name;
    }
    EXPECT_TRUE(clip_playback_instructions({}, 1000, 0, 1000));
}

TEST(RemapTest, RejectsBadRangesWithTheirIndex) {
    struct Case {
        const char* name;
        List instructions;
        std::vector<PerformanceRange> ranges;
        std::string message;
    };
    const std::string contiguity = "performance ranges must be nonempty, contiguous, and start at zero";
    // Where a range breaks more than one rule, the source check wins, then contiguity, then
    // length: 100..100 onto 0..0 is reported as a bad source range, and 0..100 onto 0..0 as a
    // contiguity error although the lengths differ too. Ranges are examined only once the
    // instruction list has passed, as the case with a reversed span and no ranges shows.
    const Case cases[] = {
        {"no ranges", {}, {}, "instruction remapping needs 1..=65536 spans"},
        {"list errors come first",
         {on(Target::Drums, Kind::Shot, 5, 3)},
         {},
         "instruction 0 has an empty, reversed, or out-of-bounds span"},
        {"first range must start at zero", {}, {range(0, 100, 5, 105)}, "instruction remapping span 0: " + contiguity},
        {"performance ranges must not leave gaps",
         {},
         {range(0, 100, 0, 100), range(0, 100, 101, 201)},
         "instruction remapping span 1: " + contiguity},
        {"empty performance span", {}, {range(0, 100, 0, 0)}, "instruction remapping span 0: " + contiguity},
        {"lengths must match", {}, {range(0, 100, 0, 120)}, "instruction remapping span 0: range lengths differ"},
        {"source past the source length",
         {},
         {range(0, 100, 0, 100), range(900, 1001, 100, 201)},
         "instruction remapping span 1: invalid source range"},
        {"empty source span", {}, {range(100, 100, 0, 0)}, "instruction remapping span 0: invalid source range"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_text(remap_playback_instructions(c.instructions, 1000, c.ranges)), c.message) << c.name;
    }

    // The parentheses select the count-and-value constructor. These copies are not contiguous
    // either, since each starts at 0, so the expected message also shows that the count is checked
    // before the ranges themselves.
    const std::vector<PerformanceRange> too_many(max_performance_ranges + 1, range(0, 1, 0, 1));
    EXPECT_EQ(error_text(remap_playback_instructions({}, 1000, too_many)),
              "instruction remapping needs 1..=65536 spans");
}

TEST(RemapTest, CarriesInstructionsThroughRepeatedAndReorderedSections) {
    // Section A is 0..3840, section B 3840..7680.
    const std::vector<PerformanceRange> a_twice = {range(0, 3840, 0, 3840), range(0, 3840, 3840, 7680)};
    const std::vector<PerformanceRange> b_then_a = {range(3840, 7680, 0, 3840), range(0, 3840, 3840, 7680)};
    struct Case {
        const char* name;
        List instructions;
        std::vector<PerformanceRange> ranges;
        List expected;
    };
    // The Shot 3000..4000 is split by the line at 3840. Section B is performed first and holds
    // 3840..4000, which lands on 0..160 without its strike; section A holds 3000..3840, which
    // shifts by 3840 to 6840..7680 with the strike intact. The repeated Silence produces 0..3840
    // and 3840..7680, which touch and join, whereas the repeated HoldAttack stays two entries and
    // strikes twice. Performed length may differ from source length, as the single-range case
    // shows.
    const Case cases[] = {
        {"silence over a repeated section joins into one",
         {on(Target::Drums, Kind::Silence, 0, 3840)},
         a_twice,
         {on(Target::Drums, Kind::Silence, 0, 7680)}},
        {"hold over a repeated section strikes in each repetition",
         {on(Target::Comping, Kind::HoldAttack, 0, 3840)},
         a_twice,
         {on(Target::Comping, Kind::HoldAttack, 0, 3840), on(Target::Comping, Kind::HoldAttack, 3840, 7680)}},
        {"a hold entered in the middle continues",
         {on(Target::Comping, Kind::HoldAttack, 0, 7680)},
         b_then_a,
         {on(Target::Comping, Kind::HoldContinuation, 0, 3840), on(Target::Comping, Kind::HoldAttack, 3840, 7680)}},
        {"a shot across the section line is cut on both sides",
         {on(Target::Bass, Kind::Shot, 3000, 4000)},
         b_then_a,
         {on(Target::Bass, Kind::SuppressAttacks, 0, 160), on(Target::Bass, Kind::Shot, 6840, 7680)}},
        {"targets stay in canonical order",
         {on(Target::Comping, Kind::Shot, 3840, 4000), on(Target::Bass, Kind::Shot, 3840, 4000),
          on(Target::Drums, Kind::Silence, 0, 100)},
         b_then_a,
         {on(Target::Bass, Kind::Shot, 0, 160), on(Target::Comping, Kind::Shot, 0, 160),
          on(Target::Drums, Kind::Silence, 3840, 3940)}},
        {"instructions outside every range are dropped",
         {on(Target::Drums, Kind::Shot, 4000, 5000)},
         {range(0, 3840, 0, 3840)},
         {}},
    };
    for (const Case& c : cases) {
        const auto result = remap_playback_instructions(c.instructions, 7680, c.ranges);
        ASSERT_TRUE(result) << c.name << ": " << error_text(result);
        EXPECT_EQ(*result, c.expected) << c.name;
    }
}

TEST(RemapTest, LimitsTheProducedListTo65536) {
    List instructions;
    for (std::uint64_t tick = 0; tick < max_playback_instructions; ++tick) {
        instructions.push_back(on(Target::Drums, Kind::Shot, tick, tick + 1));
    }
    const std::uint64_t length = max_playback_instructions;
    // One range over the whole source at performance tick 0 must give the list back unchanged, and
    // exactly 65536 pieces are still allowed.
    const auto once = remap_playback_instructions(instructions, length, std::vector{range(0, length, 0, length)});
    ASSERT_TRUE(once) << error_text(once);
    EXPECT_EQ(*once, instructions);

    // Source ranges may repeat, so the ranges themselves are valid; playing the list twice would
    // give 131072 pieces, and the remap stops when the next one would exceed the limit.
    const std::vector<PerformanceRange> twice = {range(0, length, 0, length), range(0, length, length, 2 * length)};
    EXPECT_EQ(error_text(remap_playback_instructions(instructions, length, twice)),
              "playback instruction count exceeds 65536");
}

TEST(PlaybackInstructionsEqualTest, ComparesEveryFieldInOrder) {
    const List hold = {on(Target::Comping, Kind::HoldAttack, 0, 960)};
    const List continuation = {on(Target::Comping, Kind::HoldContinuation, 0, 960)};
    // Starts with the same entry as `hold`, so a comparison that stopped at the shorter list would
    // wrongly call them equal.
    const List longer = {on(Target::Comping, Kind::HoldAttack, 0, 960), on(Target::Comping, Kind::Shot, 960, 1000)};
    EXPECT_TRUE(playback_instructions_equal(hold, hold));
    EXPECT_FALSE(playback_instructions_equal(hold, continuation));
    EXPECT_FALSE(playback_instructions_equal(hold, longer));
    EXPECT_FALSE(playback_instructions_equal(hold, List{on(Target::Drums, Kind::HoldAttack, 0, 960)}));
    EXPECT_TRUE(playback_instructions_equal({}, {}));
}

}  // namespace
}  // namespace tarvel::sequencer
