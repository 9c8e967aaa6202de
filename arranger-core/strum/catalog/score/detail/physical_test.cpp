/*
 * Checks the physical layout at its boundaries, mostly with a case that just fits beside one that
 * just fails. The first test calls the fit rule directly with tick bounds; the others build a
 * small performance, pass hand-written stroke lists through the whole layout and look at the
 * surviving strokes, omissions or error text. The shared record makes ticks equal milliseconds, so
 * the expected numbers can be worked out by hand.
 */
#include "arranger-core/strum/catalog/score/physical.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

using planner_test::HandRecord;

// The default limit lies far beyond the onsets used here, so the gate test matters only where a
// case passes its own limit.
PhysicalStroke stroke(std::uint64_t onset, std::vector<std::uint8_t> strings, std::uint64_t limit = 100000) {
    return planner_test::physical_stroke(onset, std::move(strings), limit);
}

TEST(PhysicalLayout, StrokeFitsAfterSweepRecoveryTravelAndRepluck) {
    const StrokeBounds bounds{10, 20, 10, 50, 5};  // S, G, T10, R, Rs
    const PhysicalStroke down = stroke(0, {0, 1, 2, 3, 4, 5});
    StringStates ringing{};
    // Matches the downstroke above: a 10-tick sweep from tick 0 reaches string k at 10 * k.
    for (std::uint8_t k = 0; k < 6; ++k) ringing[k] = {1, 10u * k};
    struct Case {
        std::string_view name;
        PhysicalStroke candidate;
        bool fits;
    };
    const Case cases[] = {
        // 5 S + R + 5 Rs after the first onset.
        {"downstroke at 125", stroke(125, {0, 1, 2, 3, 4, 5}), true},
        {"downstroke at 124", stroke(124, {0, 1, 2, 3, 4, 5}), false},
        // Starting where the last sweep ended: 5 S + R.
        {"upstroke at 100", stroke(100, {5, 4, 3, 2, 1, 0}), true},
        {"upstroke at 99", stroke(99, {5, 4, 3, 2, 1, 0}), false},
        {"gate reaches the limit", stroke(200, {0, 1}, 230), true},
        {"gate passes the limit", stroke(200, {0, 1}, 229), false},
    };
    // In the gate cases string 1 is struck at 210 and needs 20 ticks, which makes 230 the smallest
    // limit that fits.
    for (const Case& c : cases) {
        EXPECT_EQ(stroke_fits(&down, ringing, c.candidate, bounds), c.fits) << c.name;
    }
    // A re-pluck waits for the string's gate and gap even without a previous pick.
    EXPECT_FALSE(stroke_fits(nullptr, ringing, stroke(29, {0}), bounds));
    // String 0 was struck at tick 0, so gate 20 plus gap 10 frees it at exactly 30.
    EXPECT_TRUE(stroke_fits(nullptr, ringing, stroke(30, {0}), bounds));
}

// A one-source record at 125 BPM and 480 ticks per quarter, where a millisecond is one tick.
HandRecord layout_record(std::uint8_t mode) {
    HandRecord r(125.0f);
    GuitarSetup& setup = r.p.sources[0].setup;
    setup.playing_mode = mode;
    setup.min_gate_ms = 20;
    setup.sweep_ms_per_string = 10;
    setup.recovery_ms = 50;
    setup.recovery_ms_per_string = 5;
    return r;
}

// The anchor argument fills both the accent and the anchor field, so an anchored event is also
// accented, like the chord entries the stroke planner makes.
StrokeEvent event(std::uint64_t tick, std::uint8_t role, std::uint8_t upstroke = 0, std::uint8_t anchor = 0) {
    return {tick, role, 0, upstroke, anchor, anchor, 0};
}

// Mode 6 with role 0 and a heavy style takes the dyad branch. The search stops at the first
// matching pair, so the third sounding string is left out.
TEST(PhysicalLayout, MetalRootStrokesPlayAPowerDyad) {
    HandRecord r = layout_record(6);
    // Copied by value because the next line replaces the whole source, including the setup it came
    // from.
    const GuitarSetup setup = r.p.sources[0].setup;
    r.p.sources[0] = planner_test::catalog_source(BuiltinStyle::HeavyMetal, setup);
    r.p.sources[0].manifest.tempo = {60, 125, 125};
    r.span("Em", 0, 7680);
    r.p.spans[0].voicing.strings[3] = r.p.spans[0].voicing.strings[4] = r.p.spans[0].voicing.strings[5] = {};
    r.p.spans[0].pitches[3] = r.p.spans[0].pitches[4] = r.p.spans[0].pitches[5] = {};
    const auto layout = layout_physical_strokes(r.p, {{event(0, 0, 0, 1)}});
    ASSERT_TRUE(layout.has_value()) << format_guitar_error(layout.error());
    ASSERT_EQ(layout->strokes.size(), 1u);
    EXPECT_EQ(layout->strokes[0].strings, (std::vector<StringFret>{{0, 0}, {1, 2}}));
}

TEST(PhysicalLayout, AChordEntryRemovesTheOptionalStrokesBeforeIt) {
    HandRecord r = layout_record(8);
    r.span("Em", 0, 1000);
    // Same chord on both sides of the boundary, so the test turns on pick recovery and not on a
    // change of hand shape.
    r.span("Em", 1000, 7680);
    // 960 cannot follow 900; 970 can, but then crowds the second chord's entry and yields.
    const StrokeLists lists = {{event(0, 0, 0, 1), event(900, 1, 1), event(960, 1, 1), event(970, 1, 1)},
                               {event(1000, 0, 0, 1)}};
    // A stroke needs at least 50 ticks after the one before it, so 1000 cannot follow 970 whatever
    // strings they use. Once 970 is gone, the entry has 100 ticks after 900 and fits.
    const auto layout = layout_physical_strokes(r.p, lists);
    ASSERT_TRUE(layout.has_value()) << format_guitar_error(layout.error());
    ASSERT_EQ(layout->strokes.size(), 3u);
    EXPECT_EQ(layout->strokes[1].onset, 900u);
    EXPECT_EQ(layout->strokes[2].onset, 1000u);
    // Omissions come in the order of the decisions: 960 is dropped when it is met, 970 only when
    // the next span's entry pushes it out.
    ASSERT_EQ(layout->omissions.size(), 2u);
    EXPECT_EQ(layout->omissions[0].tick, 960u);
    EXPECT_EQ(layout->omissions[0].reason,
              "authored role omitted by actual pick recovery, string gate or chord-change "
              "preparation");
    EXPECT_EQ(layout->omissions[1].tick, 970u);
    EXPECT_EQ(layout->omissions[1].reason,
              "non-harmonic role yields to the next complete harmonic entry and physical recovery");
    EXPECT_EQ(layout->omissions[1].chord_id, "chord-0");

    // The stroke at 970 is now anchored and may not be removed, so the same crowding ends in an
    // error at the entry's tick.
    const StrokeLists anchored = {{event(0, 0, 0, 1), event(970, 1, 1, 1)}, {event(1000, 0, 0, 1)}};
    const auto blocked = layout_physical_strokes(r.p, anchored);
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(format_guitar_error(blocked.error()),
              "guitar physical witness at tick 1000: complete harmonic entry cannot fit the declared "
              "sweep, minimum hold, same-string recovery or real hand-change boundary");
}

TEST(PhysicalLayout, ASpanWithoutAttackNeedsAWrittenSilence) {
    HandRecord r = layout_record(8);
    r.span("Em", 0, 3840);
    r.span("Am", 3840, 7680);
    const StrokeLists lists = {{event(0, 0, 0, 1)}, {}};
    const auto bare = layout_physical_strokes(r.p, lists);
    ASSERT_FALSE(bare.has_value());
    EXPECT_EQ(format_guitar_error(bare.error()),
              "guitar physical witness at tick 3840: no concrete harmonic attack remains after "
              "instruction and hand admission");
    // Kind 3 over exactly the second span is enough, because the cover test includes both ends.
    r.p.rests.push_back({3840, 7680, 3});
    EXPECT_TRUE(layout_physical_strokes(r.p, lists).has_value());
}

TEST(PhysicalLayout, LoopingPartsProveTheWrapToTheFirstStroke) {
    HandRecord r = layout_record(8);
    r.p.admission.loops = 1;
    r.span("Em", 0, 7680);
    // An upstroke 40 ticks before the end leaves no recovery before the first downbeat.
    const StrokeLists lists = {{event(0, 0, 0, 1), event(3840, 0), event(7640, 1, 1)}};
    // The first stroke returns at 7680, 40 ticks after the last one and less than the 50 ticks of
    // recovery. Dropping 7640 leaves 3840 as the last stroke, which has ample room, so it stays
    // although it is unanchored too.
    const auto layout = layout_physical_strokes(r.p, lists);
    ASSERT_TRUE(layout.has_value()) << format_guitar_error(layout.error());
    EXPECT_EQ(layout->strokes.size(), 2u);
    ASSERT_EQ(layout->omissions.size(), 1u);
    EXPECT_EQ(layout->omissions[0].reason, "optional final role yields to real cyclic pick recovery");
    EXPECT_EQ(layout->omissions[0].tick, 7640u);

    const StrokeLists anchored = {{event(0, 0, 0, 1), event(7640, 1, 1, 1)}};
    // With the last stroke anchored nothing can yield. The error is reported at tick 0, not at the
    // stroke that blocks the wrap.
    const auto blocked = layout_physical_strokes(r.p, anchored);
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(format_guitar_error(blocked.error()),
              "guitar physical witness at tick 0: captured cyclic harmonic entries exceed physical "
              "recovery");
}

}  // namespace
}  // namespace tarvel::arranger
