// No plan crashes the checks that take plans back: seeded random damage to valid plans (ticks at
// the edges of the 64-bit range, schemas, occurrences, captures, instructions) only ever gives a
// value, from validation, the chart capture proof, regeneration and the rhythm controls.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>

#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/plan/validation/rhythm_controls.hpp"
#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::arranger {
namespace {

// SplitMix64: a reproducible stream of damage.
struct Draws {
    // Moves on by a fixed constant at each draw, so the seed alone decides the damage a run does.
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A tick near something meaningful: 0, the timeline, a bar, or the top of the range.
    std::uint64_t tick(std::uint64_t length) {
        // The two anchors at the top of the range are there to provoke overflow in sums of a start
        // and a length.
        const std::array<std::uint64_t, 6> anchors = {0,
                                                      length,
                                                      test_plans::bar,
                                                      length / 2,
                                                      std::numeric_limits<std::uint64_t>::max(),
                                                      std::numeric_limits<std::uint64_t>::max() / 2};
        // The offset runs from -2 to +2 in unsigned arithmetic and wraps: anchor 0 with an offset
        // draw of 0 gives 2^64 - 2, and the maximum anchor with a draw of 4 gives 1.
        return anchors[next() % anchors.size()] + (next() % 5) - 2;
    }
};

using Damage = std::function<void(AccompanimentPlan&, sequencer::Song&, Draws&)>;

// Up to three entries act on the same plan, so an entry must cope with whatever the earlier ones
// left behind. Most leave the schema alone, which lets parts and schema disagree.
const Damage damages[] = {
    [](AccompanimentPlan& p, sequencer::Song&, Draws& d) { p.schema_version = d.next() % 9; },
    [](AccompanimentPlan& p, sequencer::Song&, Draws& d) { p.length_ticks = d.tick(p.length_ticks); },
    [](AccompanimentPlan& p, sequencer::Song&, Draws& d) {
        // The guard keeps the remainder from dividing by zero when the plan has no bass.
        if (!p.bass.empty()) p.bass[d.next() % p.bass.size()].start_tick = d.tick(p.length_ticks);
    },
    [](AccompanimentPlan& p, sequencer::Song&, Draws& d) {
        if (!p.drums.empty()) p.drums[d.next() % p.drums.size()].duration = d.tick(p.length_ticks);
    },
    [](AccompanimentPlan& p, sequencer::Song&, Draws& d) {
        if (p.occurrences.empty()) return;
        SectionOccurrence& o = p.occurrences[d.next() % p.occurrences.size()];
        // The two ticks are drawn separately, so the spans may run backwards, leave the timeline
        // or differ in length.
        o.performance_end = d.tick(p.length_ticks);
        o.source_start = d.tick(p.length_ticks);
    },
    [](AccompanimentPlan& p, sequencer::Song&, Draws& d) {
        // The cast keeps the low 16 bits, so the resolution can be anything from 0 to 65535, well
        // outside the accepted 24 to 9600. The numerator covers 0 to 39.
        p.ticks_per_quarter = static_cast<std::uint16_t>(d.next());
        p.numerator = static_cast<std::uint8_t>(d.next() % 40);
    },
    [](AccompanimentPlan& p, sequencer::Song&, Draws& d) {
        p.chart_clock = ChartClockCapture{};
        p.chart_clock->meter_points.push_back({{}, d.tick(p.length_ticks), d.tick(p.length_ticks), 7, 8});
        for (auto& [key, arrangement] : p.sections) {
            // The plan's own section keys are used, so the sources name real sections while their
            // ticks are arbitrary.
            p.chart_clock->sources[key] =
                CapturedChartSource{{}, 1, 0, d.tick(p.length_ticks), d.tick(p.length_ticks), 4, 4};
        }
        p.options.chart_meter = ChartMeterInterpretation{};
    },
    [](AccompanimentPlan&, sequencer::Song& s, Draws& d) {
        s.schema = 3;
        const auto target = static_cast<sequencer::PlaybackTarget>(d.next() % 2);
        const auto kind = static_cast<sequencer::InstructionKind>(d.next() % 5);
        // No entry changes the song's length, so the divisor cannot wrap to zero. The start may
        // equal the length and the end lies 1 to 4000 ticks later, so an instruction can run past
        // the song.
        const std::uint64_t start = d.next() % (s.length_ticks + 1);
        s.playback_instructions.push_back({start, start + 1 + d.next() % 4000, kind, target});
    },
    [](AccompanimentPlan& p, sequencer::Song&, Draws& d) {
        p.sampled_seeds = CapturedSampledSeeds{};
        p.sampled_seeds->sections["A"] = SeedPair{d.next(), d.next()};
        // Draws 0, 1 or 2, of which validation accepts only revision 1.
        p.sampled_seeds->revision = static_cast<std::uint32_t>(d.next() % 3);
    },
    [](AccompanimentPlan& p, sequencer::Song&, Draws& d) {
        p.rhythm_capture = RhythmCapture{};
        p.rhythm_capture->source.length_ticks = d.tick(p.length_ticks);
        // The ordinary bass list stays empty, so whatever number is drawn, the binding points at
        // no event.
        p.rhythm_capture->bass_binding.push_back(d.next());
    },
};

// Gives each occurrence a section named after its source, so a source that occurs twice yields two
// sections with one id. A single chord covers the whole length.
sequencer::Song song_of(const AccompanimentPlan& plan) {
    sequencer::Song song;
    song.length_ticks = plan.length_ticks;
    for (const SectionOccurrence& o : plan.occurrences) {
        song.sections.push_back({o.source_key, o.source_key, o.performance_start, o.performance_end, 1.0f, 10});
    }
    sequencer::ChordEvent chord;
    chord.id = "c";
    (void)sequencer::set_chord_symbol(chord, "C");
    chord.length_ticks = plan.length_ticks;
    song.chords.push_back(chord);
    return song;
}

// There are no expectations: returned errors are as welcome as successes, and only a crash or an
// escaping exception fails the test. Odd seeds damage a plain plan, even seeds a sectioned one.
TEST(PlanRobustness, DamagedPlansGiveValuesNotCrashes) {
    const RhythmControlSettings settings{default_drummer_setup(), 120.0f, 16,
                                         FretboardPolicy{30, 60, 8, 18, 4, 12, PluckingMode::Fingerstyle, 0}};
    for (std::uint64_t seed = 0; seed < 2000; ++seed) {
        Draws draws{seed};
        AccompanimentPlan plan = seed % 2 ? test_plans::plain_plan() : test_plans::sectioned_plan({{"A", 2}, {"B", 1}});
        // Built before the damage, so plan and song match at first and drift apart only through
        // the entries below.
        sequencer::Song song = song_of(plan);
        for (std::uint64_t i = 0, n = 1 + draws.next() % 3; i < n; ++i)
            damages[draws.next() % std::size(damages)](plan, song, draws);
        (void)validate_accompaniment_plan(plan);
        (void)prepare_plan_for_regeneration(plan);
        (void)attach_rhythm_controls(plan, song, settings);
        // These two take the capture itself, so they also see captures from plans that validation
        // has just refused.
        if (plan.rhythm_capture) {
            (void)verify_rhythm_capture_against_song(*plan.rhythm_capture, song);
            (void)rebuild_rhythm_capture(*plan.rhythm_capture);
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
