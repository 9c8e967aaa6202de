/*
 * Exercises the composition of a guitar part under comping controls, using one captured four-bar
 * verse that is performed twice. Each test takes the Repeat fixture, adds or replaces comping
 * instructions or bends the occurrences, and then inspects the returned part or its error. The
 * fixed cases cover rests, strikes with holds, refusals, merged fragments and the template
 * fallback. A seeded random run at the end checks that a returned part can be verified again and
 * that a refusal has a message.
 */
#include "arranger-core/strum/compose/controls/controlled_guitar.hpp"

#include <gtest/gtest.h>

#include <random>

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/planning/catalog_builder.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

constexpr std::string_view verse[] = {"C", "Am", "F", "G"};
// Repeats verse exactly, so bars 0 to 3 and bars 4 to 7 both match the harmony of the captured
// source.
constexpr std::string_view verse_twice[] = {"C", "Am", "F", "G", "C", "Am", "F", "G"};

// The tests pass raw kinds: 0 continues a hold, 1 is a held strike, 3 is a rest and 4 is a shot.
// The span is half-open in ticks, so one instruction can start where another ends.
sequencer::PlaybackInstruction comping(std::uint64_t start, std::uint64_t end, std::uint8_t kind) {
    return {start, end, static_cast<sequencer::InstructionKind>(kind), sequencer::PlaybackTarget::Comping};
}

// One captured verse played twice.
struct Repeat {
    CanonicalGuitarSourceMap sources;
    sequencer::Song performed;
    std::vector<SectionOccurrence> occurrences;
    std::uint64_t bar = 0;

    // `rested_bar`: a bar of the verse the captured source already rests in.
    explicit Repeat(BuiltinStyle style = BuiltinStyle::ModernPop, std::optional<std::uint64_t> rested_bar = {}) {
        planner_test::Chart chart;
        chart.tempo = 100.0f;
        chart.bars = 4;
        chart.progression = verse;
        sequencer::Song written = planner_test::chart_song(chart);
        const std::uint64_t verse_bar = written.length_ticks / 4;
        if (rested_bar) {
            // Bars count from 0, so a value of 1 rests the second bar, [verse_bar, 2 * verse_bar).
            // It has to be added before planning for the captured source to leave that bar empty.
            written.playback_instructions.push_back(comping(*rested_bar * verse_bar, (*rested_bar + 1) * verse_bar, 3));
        }
        auto record = plan_catalog_guitar(written, builtin_style_manifest(style), planner_test::standard_setup(4), 1,
                                          no_chart_pulse);
        if (!record) ADD_FAILURE() << format_guitar_error(record.error());
        const std::uint64_t length = written.length_ticks;
        bar = length / 4;
        sources["A"] = {std::move(*record), 0, length};
        chart.bars = 8;
        chart.progression = verse_twice;
        performed = planner_test::chart_song(chart);
        // Both occurrences read the whole source window and differ in where they are performed, at
        // 0 and then at length.
        occurrences = {{"A1", "A", 0, length, 0, length, 0}, {"A2", "A", 0, length, length, 2 * length, 1}};
        // A rest written into the verse is needed in both plays of it: one in bar 1 also appears
        // in bar 5.
        for (const auto& i : written.playback_instructions) {
            performed.playback_instructions.push_back(i);
            performed.playback_instructions.push_back(comping(i.start_tick + length, i.end_tick + length, 3));
        }
    }
};

// The comping consists of rests alone, so the call takes the short path and never consults the
// fallback.
TEST(ControlledGuitar, RestsOnlyAreCarriedAsResolvedInstructions) {
    const Repeat r(BuiltinStyle::ModernPop, 1);
    const auto part = compose_controlled_guitar(r.performed, r.sources, r.occurrences, 1, TemplateFallback::Refuse);
    ASSERT_TRUE(part.has_value()) << format_guitar_error(part.error());
    EXPECT_EQ(part->schema, 2);
    ASSERT_EQ(part->instructions.size(), 2u);
    EXPECT_EQ(part->instructions[0].start_tick, r.bar);
    // Bar 1 of the second verse is bar 4 + 1 of the song.
    EXPECT_EQ(part->instructions[1].start_tick, 5 * r.bar);
    EXPECT_EQ(part->admission.loops, 1);
    EXPECT_TRUE(std::ranges::none_of(part->notes,
                                     [&](const GuitarNote& n) { return n.onset >= r.bar && n.onset < 2 * r.bar; }));
}

TEST(ControlledGuitar, StrikesAndHoldsReTimeTheAssembledPart) {
    struct Case {
        const char* name;
        std::vector<sequencer::PlaybackInstruction> (*controls)(std::uint64_t bar);
        std::uint64_t strike_bar;
    };
    const Case cases[] = {
        {"a shot on bar 2", [](std::uint64_t bar) { return std::vector{comping(2 * bar, 2 * bar + bar / 2, 4)}; }, 2},
        {"a held strike over bars 5 and 6",
         [](std::uint64_t bar) {
             // The hold starts on the tick where the strike ends, which is what ties it to that
             // strike.
             return std::vector{comping(5 * bar, 6 * bar, 1), comping(6 * bar, 7 * bar, 0)};
         },
         5},
    };
    for (const Case& c : cases) {
        Repeat r;
        // Assigned and not appended, so the case supplies the only controls in the song.
        r.performed.playback_instructions = c.controls(r.bar);
        const auto part = compose_controlled_guitar(r.performed, r.sources, r.occurrences, 1, TemplateFallback::Strike);
        ASSERT_TRUE(part.has_value()) << c.name << ": " << format_guitar_error(part.error());
        EXPECT_EQ(part->schema, 2) << c.name;
        EXPECT_TRUE(reverify_guitar_admission(*part).has_value()) << c.name;
        // The attack must fall exactly on the strike's first tick: 2 * bar in the first case and 5
        // * bar in the second.
        EXPECT_TRUE(std::ranges::any_of(part->gestures, [&](const GuitarGesture& g) {
            return g.attack == c.strike_bar * r.bar;
        })) << c.name;
    }
}

TEST(ControlledGuitar, RefusesHoldsWithoutStrikesAndGaps) {
    Repeat gap;
    // The rest fills [0, 100) and the hold begins at 100, so no strike comes before it. The hold
    // also keeps the song off the rests-only path.
    gap.performed.playback_instructions.push_back(comping(0, 100, 3));
    gap.performed.playback_instructions.push_back(comping(100, 200, 0));
    const auto hold =
        compose_controlled_guitar(gap.performed, gap.sources, gap.occurrences, 1, TemplateFallback::Strike);
    ASSERT_FALSE(hold.has_value());
    EXPECT_EQ(format_guitar_error(hold.error()),
              "guitar control: a performed hold continuation has no captured preceding strike");

    Repeat split;
    // A shot is needed to reach the merge step, which refuses a bad mapping with the wording
    // expected below.
    split.performed.playback_instructions.push_back(comping(split.bar, split.bar + 200, 4));
    // Only the start moves, which leaves a gap of one tick after the first verse and makes the
    // performed span one tick shorter than its source.
    split.occurrences[1].performance_start += 1;
    const auto refused =
        compose_controlled_guitar(split.performed, split.sources, split.occurrences, 1, TemplateFallback::Strike);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(format_guitar_error(refused.error()),
              "guitar source composition: controlled fragments must each preserve their bounded equal-length "
              "source/output mapping");
}

TEST(ControlledGuitar, ContinuingFragmentsOfOneSourceMergeBeforeAssembly) {
    Repeat whole;
    whole.performed.playback_instructions.push_back(comping(2 * whole.bar, 2 * whole.bar + 200, 4));
    // Copied after the shot was added, so both songs carry the same controls and differ only in
    // their occurrences.
    Repeat split = whole;
    // The first verse as two fragments that continue each other.
    SectionOccurrence second_half = split.occurrences[0];
    // The first play starts at 0 in both source and song, so one value serves for both ends. The
    // cut falls 100 ticks into the 200-tick shot, where an assembly of separate fragments could
    // cut a held note. The second half was copied beforehand and so still ends at the full length.
    split.occurrences[0].source_end = split.occurrences[0].performance_end = 2 * split.bar + 100;
    second_half.source_start = second_half.performance_start = 2 * split.bar + 100;
    split.occurrences.insert(split.occurrences.begin() + 1, second_half);
    const auto a =
        compose_controlled_guitar(whole.performed, whole.sources, whole.occurrences, 1, TemplateFallback::Strike);
    const auto b =
        compose_controlled_guitar(split.performed, split.sources, split.occurrences, 1, TemplateFallback::Strike);
    ASSERT_TRUE(a.has_value()) << format_guitar_error(a.error());
    ASSERT_TRUE(b.has_value()) << format_guitar_error(b.error());
    // Comparing whole records shows that the split leaves no trace in the result.
    EXPECT_TRUE(guitar_records_equal(*a, *b));
}

TEST(ControlledGuitar, IncompleteCapturedEntryNeedsTheFallback) {
    // Single-string playing starts each chord on one bass string: no complete chord template.
    Repeat r;
    {
        planner_test::Chart chart;
        chart.tempo = 100.0f;
        chart.bars = 4;
        chart.progression = verse;
        auto picked = plan_catalog_guitar(planner_test::chart_song(chart), builtin_style_manifest(BuiltinStyle::Funk),
                                          planner_test::standard_setup(5), 1, no_chart_pulse);
        ASSERT_TRUE(picked.has_value()) << format_guitar_error(picked.error());
        // Only the performance is replaced. The window and the occurrences still fit because the
        // new chart has the same chords, bars and tempo.
        r.sources["A"].performance = std::move(*picked);
    }
    r.performed.playback_instructions.push_back(comping(2 * r.bar, 2 * r.bar + 200, 4));
    const auto refused = compose_controlled_guitar(r.performed, r.sources, r.occurrences, 1, TemplateFallback::Refuse);
    ASSERT_FALSE(refused.has_value());
    // Checks the type of the error, so the test does not depend on its wording.
    EXPECT_TRUE(std::holds_alternative<GuitarError::ChordTemplate>(refused.error().value))
        << format_guitar_error(refused.error());
    const auto struck = compose_controlled_guitar(r.performed, r.sources, r.occurrences, 1, TemplateFallback::Strike);
    ASSERT_TRUE(struck.has_value()) << format_guitar_error(struck.error());
    // The strike comes from the canonical span, with origins outside every captured note's.
    EXPECT_TRUE(
        std::ranges::any_of(struck->notes, [](const GuitarNote& n) { return n.origin >= control_entry_origin_base; }));
}

// Runs 40 trials for each of three styles. A refusal is an acceptable outcome here, but a part
// that is returned must pass verification again.
TEST(ControlledGuitar, RandomCompingEitherVerifiesOrIsATypedError) {
    // The fixed seed makes the sequence of trials repeat from run to run.
    std::mt19937_64 rng(41);
    std::size_t verified = 0;
    for (const BuiltinStyle style : {BuiltinStyle::ModernPop, BuiltinStyle::Funk, BuiltinStyle::ClassicRock}) {
        const Repeat base(style);
        for (int trial = 0; trial < 40; ++trial) {
            // Copying the base means each style is planned once and not again for every trial.
            Repeat r = base;
            const std::uint64_t step = r.bar / 4;
            std::uint64_t at = 0;
            while (at < r.performed.length_ticks) {
                // Skips one to six quarter bars. The skip is never zero, so instructions stay in
                // order, do not overlap and never touch.
                at += step * (1 + rng() % 6);
                // Clipped to the end of the song: with 32 steps in all, a start at step 30 and a
                // width of 4 give 30..32. A start at step 34 is past the clipped end, and the loop
                // stops.
                const std::uint64_t end = std::min(at + step * (1 + rng() % 4), r.performed.length_ticks);
                if (at >= end) break;
                // Draws kinds 0 to 5, so holds without a strike occur and are expected to be
                // refused.
                r.performed.playback_instructions.push_back(comping(at, end, static_cast<std::uint8_t>(rng() % 6)));
                at = end;
            }
            const auto part = compose_controlled_guitar(r.performed, r.sources, r.occurrences,
                                                        static_cast<std::uint8_t>(trial % 2), TemplateFallback::Strike);
            if (!part) {
                EXPECT_FALSE(format_guitar_error(part.error()).empty());
                continue;
            }
            ++verified;
            EXPECT_TRUE(reverify_guitar_admission(*part).has_value()) << trial;
        }
    }
    // Without this the test would also pass if every trial were refused. The count runs over all
    // styles together, so it does not show that each of them produced a part.
    EXPECT_GT(verified, 0u);
}

}  // namespace
}  // namespace tarvel::arranger
