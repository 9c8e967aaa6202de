/*
 * Checks the range lookup, the resolving of controls against rests, and the cutting of assembled
 * spans, each called directly on small hand-made data. Controls are written as tick ranges with
 * numeric kinds, and results are reduced to plain ranges so that a whole list can be compared at
 * once. The resolving and cutting stages are tested apart: the span tests pass their controls
 * straight in, without resolving them first.
 */
#include "arranger-core/strum/compose/controls/detail/timeline.hpp"

#include <gtest/gtest.h>

#include "arranger-core/strum/common/planning_operations.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::PlaybackInstruction;

PlaybackInstruction comping(std::uint64_t start, std::uint64_t end, std::uint8_t kind) {
    return {start, end, static_cast<sequencer::InstructionKind>(kind), sequencer::PlaybackTarget::Comping};
}

// An instruction without its target, with equality for comparing whole lists; the input's target
// is covered by the Drums case instead.
struct Resolved {
    std::uint64_t start;
    std::uint64_t end;
    std::uint8_t kind;
    bool operator==(const Resolved&) const = default;
};

std::vector<Resolved> resolved_of(const std::vector<PlaybackInstruction>& list) {
    std::vector<Resolved> out;
    for (const auto& i : list) out.push_back({i.start_tick, i.end_tick, instruction_kind(i)});
    return out;
}

TEST(GuitarTimeline, FindCoveringRangeBisectsTheStarts) {
    // The last two ranges touch without being merged, which shows that a shared boundary belongs
    // to the range that starts there.
    const std::vector<TickRange> ranges{{0, 10}, {20, 30}, {30, 31}};
    struct Case {
        std::uint64_t tick;
        std::optional<std::size_t> range;
    };
    const Case cases[] = {{0, 0}, {9, 0}, {10, std::nullopt}, {19, std::nullopt}, {20, 1}, {30, 2}, {31, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(find_covering_range(ranges, c.tick), c.range) << c.tick;
    // An empty list must give no match rather than step back before its beginning.
    EXPECT_EQ(find_covering_range({}, 5), std::nullopt);
}

TEST(GuitarTimeline, ControlsResolveAgainstTheSilences) {
    struct Case {
        const char* name;
        std::vector<PlaybackInstruction> controls;
        std::vector<RestRange> rests;
        std::vector<Resolved> expected;
    };
    // In the disabled-source case the boundaries are 0, 480, 960, 1440 and 1920. The strike keeps
    // [480, 960), and the two silent pieces after it, one under the control and one past its end,
    // come back as one rest. In the interrupted case the tail [600, 960) turns into kind 2,
    // because its attack lies before the rest.
    const Case cases[] = {
        {"rests only", {comping(480, 960, 3)}, {}, {{480, 960, 3}}},
        {"a strike held by a continuation",
         {comping(0, 480, 1), comping(480, 960, 0)},
         {},
         {{0, 480, 1}, {480, 960, 0}}},
        {"a strike over a disabled source is split",
         {comping(480, 1440, 4)},
         {{960, 1920, 2}},
         {{480, 960, 4}, {960, 1920, 3}}},
        {"a rest interrupts the held run",
         {comping(0, 960, 1)},
         {{480, 600, 3}},
         {{0, 480, 1}, {480, 600, 3}, {600, 960, 2}}},
        {"other targets are ignored",
         {comping(0, 480, 1), {480, 960, sequencer::InstructionKind{1}, sequencer::PlaybackTarget::Drums}},
         {},
         {{0, 480, 1}}},
    };
    for (const Case& c : cases) {
        sequencer::Song song;
        // The length bounds the walk and equals the end of the longest rest used in the cases.
        song.length_ticks = 1920;
        song.playback_instructions = c.controls;
        GuitarPerformance part;
        part.rests = c.rests;
        const auto resolved = resolve_guitar_controls(song, part);
        ASSERT_TRUE(resolved.has_value()) << c.name << ": " << format_guitar_error(resolved.error());
        EXPECT_EQ(resolved_of(*resolved), c.expected) << c.name;
    }
}

// Two chords of 960 ticks each, [0, 960) and [960, 1920), followed by a no-chord rest up to 2400.
// Both spans use source 1 and leave source 0 unused, so that re-indexing has a visible effect.
GuitarPerformance two_chord_part() {
    GuitarPerformance part;
    part.sources.resize(2);
    part.sources[1].texture = 9;
    for (std::uint64_t i = 0; i < 2; ++i) {
        HarmonicSpan span;
        span.chord_id = "chord-" + std::to_string(i);
        span.start = 960 * i;
        span.end = 960 * (i + 1);
        span.source = 1;
        part.spans.push_back(span);
    }
    part.rests.push_back({1920, 2400, 0});
    return part;
}

TEST(GuitarTimeline, SpansAreCutAlongStrikesHoldsAndRests) {
    const GuitarPerformance part = two_chord_part();
    // Hold and strike touch at 960, exactly where the chord changes. The stretches without a
    // control, such as [1440, 1600), must fall back to the assembled chord.
    const std::vector<PlaybackInstruction> held{comping(480, 960, 1), comping(960, 1440, 0), comping(1600, 1700, 3)};
    const auto controlled = build_controlled_spans(part, held);
    ASSERT_TRUE(controlled.has_value()) << format_guitar_error(controlled.error());
    std::vector<TickRange> spans;
    for (const HarmonicSpan& s : controlled->spans) spans.emplace_back(s.start, s.end);
    // The strike starts its own span and its hold carries the first chord over the change.
    EXPECT_EQ(spans, (std::vector<TickRange>{{0, 480}, {480, 1440}, {1440, 1600}, {1700, 1920}}));
    // The second span still comes from chord 0 although it reaches 1440. The rest at 1600 splits
    // chord 1 into two clones, since they no longer touch.
    EXPECT_EQ(controlled->span_origins, (std::vector<std::uint64_t>{0, 0, 1, 1}));
    // The played rest [1600, 1700) comes first and the no-chord stretch from 1920 second;
    // differing kinds are not joined.
    ASSERT_EQ(controlled->rests.size(), 2u);
    EXPECT_EQ(controlled->rests[0].kind, 3);
    EXPECT_EQ(controlled->rests[1].kind, 0);
    // One source record used, re-indexed from 1 to 0.
    ASSERT_EQ(controlled->sources.size(), 1u);
    // The texture value marks the record, proving that old source 1 was copied and not the unused
    // source 0.
    EXPECT_EQ(controlled->sources[0].texture, 9);
    for (const HarmonicSpan& s : controlled->spans) EXPECT_EQ(s.source, 0u);
}

TEST(GuitarTimeline, StrikesAndHoldsNeedWhatTheyPlay) {
    const GuitarPerformance part = two_chord_part();
    struct Case {
        const char* name;
        std::vector<PlaybackInstruction> controls;
        std::string text;
    };
    // The strike at 2000 lies past both chords, so there is no fingering to clone. In the other
    // two cases the hold fails for different reasons: the control it touches is a rest, or nothing
    // touches it because ticks 100 to 200 are uncontrolled.
    const Case cases[] = {
        {"a strike inside N.C.",
         {comping(2000, 2100, 4)},
         "guitar control: an instruction strike needs its captured concrete guitar fingering"},
        {"a hold after a rest",
         {comping(0, 100, 3), comping(100, 200, 0)},
         "guitar control: a performed hold continuation has no captured preceding strike"},
        {"a hold after a gap",
         {comping(0, 100, 1), comping(200, 300, 0)},
         "guitar control: a performed hold continuation has no captured preceding strike"},
    };
    for (const Case& c : cases) {
        const auto controlled = build_controlled_spans(part, c.controls);
        ASSERT_FALSE(controlled.has_value()) << c.name;
        EXPECT_EQ(format_guitar_error(controlled.error()), c.text) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
