/*
 * Checks the sustain rules and velocity scaling directly, then runs hand-built strokes through the
 * note writer. Those runs share a record with one long chord, in which a millisecond is two ticks,
 * so expected gates can be worked out by hand. Playing mode and hand position choose which gate
 * rule each test reaches.
 */
#include "arranger-core/strum/catalog/score/notes.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

using planner_test::HandRecord;

// Covers both ends of the intensity range, rounding in each direction, and both clamps. A touch of
// 1 at intensity 0 scales to 0.45 and is raised to 1, not rounded to silence.
TEST(NotesAndTouch, VelocityScalesTouchByIntensityRoundedAndClamped) {
    EXPECT_EQ(touch_velocity(96.0, 0.0f), 43);  // 43.2
    EXPECT_EQ(touch_velocity(96.0, 1.0f), 96);
    EXPECT_EQ(touch_velocity(97.0, 0.0f), 44);  // 43.65
    EXPECT_EQ(touch_velocity(1.0, 0.0f), 1);
    EXPECT_EQ(touch_velocity(-20.0, 1.0f), 1);
    EXPECT_EQ(touch_velocity(400.0, 1.0f), 127);
}

TEST(NotesAndTouch, SingleStringRolesRingToTheirLimitByFigureGroup) {
    struct Case {
        std::string_view name;
        BuiltinStyle style;
        std::uint8_t mode;
        std::uint8_t role;
        std::uint8_t arg;
        bool rings;
    };
    // The first two rows are settled by the mode alone, before any figure group is looked up. The
    // two role 3 rows of group 6 differ only in the argument, which shows that it decides whether
    // the stroke rings.
    const Case cases[] = {
        {"strummed modes never", BuiltinStyle::ModernPop, 4, 3, 0, false},
        {"low single-string modes always", BuiltinStyle::Funk, 3, 1, 0, true},
        {"group 0", BuiltinStyle::ModernPop, 5, 1, 0, true},
        {"group 3", BuiltinStyle::Funk, 5, 3, 0, false},
        {"group 6 bass role", BuiltinStyle::BossaNova, 5, 4, 0, true},
        {"group 6 lowest string", BuiltinStyle::BossaNova, 5, 3, 0, true},
        {"group 6 other string", BuiltinStyle::BossaNova, 5, 3, 2, false},
        {"group 12", BuiltinStyle::Ballad, 7, 3, 4, true},
    };
    for (const Case& c : cases) {
        const GuitarSourceRecord source = planner_test::catalog_source(c.style, planner_test::standard_setup(c.mode));
        EXPECT_EQ(sustains_to_limit(source, c.role, c.arg), c.rings) << c.name;
    }
}

// A record at 125 BPM and 960 ticks per quarter (a millisecond is two ticks) with one open chord.
HandRecord notes_record(std::uint8_t mode, std::uint8_t hand_position = 0) {
    HandRecord r(125.0f, 960);
    r.p.length_ticks = 7680;
    r.p.sources[0].setup.playing_mode = mode;
    r.p.sources[0].setup.hand_position = hand_position;
    r.span("Em", 0, 7680);
    // The single span reaches the record's end, the same tick as the default stroke limit below,
    // so neither cuts a gate before the other.
    return r;
}

// A single-string-role pick, so that sustain follows the figure rules.
PhysicalStroke stroke(std::uint64_t onset, std::vector<std::uint8_t> strings, std::uint64_t limit = 7680) {
    PhysicalStroke s = planner_test::physical_stroke(onset, std::move(strings), limit);
    s.role = 3;
    return s;
}

TEST(NotesAndTouch, GatesStopBeforeTheSameStringSoundsAgain) {
    // Mode 1 rings to the limit, so the only thing that can shorten the first note is the second
    // pluck of string 0. Nothing follows the second note, which reaches 7680.
    HandRecord r = notes_record(1);  // single strings that ring to their limit
    const std::vector<PhysicalStroke> strokes = {stroke(0, {0}), stroke(500, {0})};
    ASSERT_TRUE(write_notes_and_touch(r.p, strokes, nullptr).has_value());
    ASSERT_EQ(r.p.notes.size(), 2u);
    EXPECT_EQ(r.p.notes[0].gate_end, 480u);  // 500 - 10 ms
    EXPECT_EQ(r.p.notes[1].gate_end, 7680u);
    EXPECT_EQ(r.p.gestures.size(), 2u);
    EXPECT_EQ(r.p.gestures[1].notes, (std::vector<std::uint64_t>{1}));

    HandRecord crowded = notes_record(1);
    // The second pluck at 50 less the 20-tick pause leaves the first note only 30 ticks, below the
    // minimum gate. The error names tick 0, the onset of the note that is too short, not that of
    // the pluck that crowds it.
    const auto failed = write_notes_and_touch(crowded.p, {{stroke(0, {0}), stroke(50, {0})}}, nullptr);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(format_guitar_error(failed.error()),
              "guitar physical witness at tick 0: per-string gate cannot retain the minimum after "
              "actual re-pluck/preparation");
}

TEST(NotesAndTouch, ThirdHandPositionCutsGatesToASixteenthButNotBelowTheMinimum) {
    // Mode 1 would ring to 7680, so the shorter end can only come from hand position 3.
    HandRecord r = notes_record(1, 3);
    ASSERT_TRUE(write_notes_and_touch(r.p, {{stroke(0, {0})}}, nullptr).has_value());
    EXPECT_EQ(r.p.notes[0].gate_end, 240u);  // 960 / 4
    HandRecord long_gate = notes_record(1, 3);
    // 200 ms are 400 ticks, more than the 240 of the cut, so the minimum decides the end.
    long_gate.p.sources[0].setup.min_gate_ms = 200;
    ASSERT_TRUE(write_notes_and_touch(long_gate.p, {{stroke(0, {0})}}, nullptr).has_value());
    EXPECT_EQ(long_gate.p.notes[0].gate_end, 400u);
}

TEST(NotesAndTouch, AHeldStrikeRingsToTheEndOfItsChain) {
    // Mode 8 is even and never rings to its limit by itself. An end at 3000 therefore has to come
    // from the held run.
    HandRecord r = notes_record(8);
    const auto comping = [](std::uint64_t s, std::uint64_t e, std::uint8_t kind) {
        return sequencer::PlaybackInstruction{s, e, static_cast<sequencer::InstructionKind>(kind),
                                              sequencer::PlaybackTarget::Comping};
    };
    // The strike and two holds touch end to end, so the run lasts until 3000. Both strings must
    // end there together although the sweep starts the second one later.
    r.p.instructions = {comping(960, 1920, 1), comping(1920, 2880, 0), comping(2880, 3000, 0)};
    ASSERT_TRUE(write_notes_and_touch(r.p, {{stroke(960, {0, 1}, 7000)}}, nullptr).has_value());
    EXPECT_EQ(r.p.notes[0].gate_end, 3000u);
    EXPECT_EQ(r.p.notes[1].gate_end, 3000u);
    HandRecord capped = notes_record(8);
    capped.p.instructions = r.p.instructions;
    // The same run with a limit of 2500 shows that the limit wins over the hold.
    ASSERT_TRUE(write_notes_and_touch(capped.p, {{stroke(960, {0}, 2500)}}, nullptr).has_value());
    EXPECT_EQ(capped.p.notes[0].gate_end, 2500u);
}

TEST(NotesAndTouch, NotesFollowTheirStrokesSweepAndSpan) {
    HandRecord r = notes_record(8);
    // The strings are listed in the order they are struck, from 5 down to 3. Their distances from
    // the first are 0, 1 and 2, so onsets must rise even though string numbers fall.
    PhysicalStroke up = stroke(100, {5, 4, 3});
    up.upstroke = 1;
    up.accent = 1;
    ASSERT_TRUE(write_notes_and_touch(r.p, {{up}}, nullptr).has_value());
    ASSERT_EQ(r.p.notes.size(), 3u);
    // 6 ms are 12 ticks at this tempo, which puts the onsets at 100, 112 and 124, with the sweep
    // ending at 124.
    const std::uint64_t sweep = guitar_ms_to_ticks(6, 125.0f, 960);
    for (std::size_t i = 0; i < 3; ++i) {
        const GuitarNote& n = r.p.notes[i];
        EXPECT_EQ(n.id, i);
        EXPECT_EQ(n.origin, i);
        EXPECT_EQ(n.onset, 100 + i * sweep);
        EXPECT_EQ(n.upstroke, 1);
        EXPECT_EQ(n.pitch, r.p.spans[0].pitches[n.string].pitch);
        EXPECT_EQ(n.chord_id, "chord-0");
        EXPECT_GE(n.velocity, 1);
    }
    EXPECT_EQ(r.p.gestures[0].attack, 100u);
    EXPECT_EQ(r.p.gestures[0].sweep_end, 100 + 2 * sweep);
}

}  // namespace
}  // namespace tarvel::arranger
