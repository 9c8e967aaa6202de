/*
 * Plans a small two-section song through the section stage and checks the resulting accompaniment,
 * then calls the per-section composition functions and plan helpers directly. The fixtures at the
 * top feed the SectionPlan cases: a song, a performance order and a settings map go in, and a plan
 * or a formatted error text comes out for comparison. Lock cases that succeed run in two steps,
 * because a plan composed without locks has to exist before it can be handed back as the previous
 * one. Refusals are matched by their complete message, so rewording an error breaks these tests.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/sections/plan/section_composition.hpp"
#include "arranger-core/sections/plan/section_plan.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "test-support/composer/songs.hpp"
#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::PerformanceSequence;
using sequencer::PerformanceStep;

// The manifest belongs to the global registry and comes back by const reference, so a test that
// needs other tempo limits changes a copy.
const StyleManifest& rock() { return lookup_style(global_style_registry(), "rock")->get(); }

// Two sections of two bars, "s0" and "s1", one chord per bar.
sequencer::Song two_section_song(float tempo = 100.0f) {
    auto song = test_songs::make_song(4, {2, 2}, 4, 4, {"C", "G"});
    song.tempo = tempo;
    return song;
}

// The step ids come back in the performed labels: the first pass of s0 is labelled
// performance-section:one:1 and its return performance-section:three:1, which is how a test tells
// two passes of one section apart.
PerformanceSequence a_b_a() {
    return PerformanceSequence{
        {PerformanceStep{"one", "s0", 1}, PerformanceStep{"two", "s1", 1}, PerformanceStep{"three", "s0", 1}}};
}

// The listed sections share one style and one set of options. A test that needs sections to differ
// adds the odd one by hand.
BandSettingsMap settings_for(std::initializer_list<std::string> keys, GenerationOptions options = {}) {
    BandSettingsMap map;
    for (const auto& key : keys) map.emplace(key, BandSettings{"rock", rock(), options});
    return map;
}

// Success becomes "ok", so a refusal test whose call unexpectedly succeeds reports "ok" against
// the expected message instead of reading an error that is not there.
std::string text_of(const std::expected<AccompanimentPlan, GenerationError>& result) {
    return result ? std::string("ok") : format_generation_error(result.error());
}

// With both flags off, neither chart sources nor requested practice is in play, so the options
// need no chart_meter.
constexpr SectionPlanMode plain_sections{.practice = false, .chart = false};

TEST(SectionPlan, ARepeatedSectionIsComposedOnceAndLaidOutTwice) {
    const auto song = two_section_song();
    const auto plan = plan_section_arrangement(song, a_b_a(), settings_for({"s0", "s1"}), std::nullopt, plain_sections);
    // The assertion ends the test on failure, because the lines below dereference the plan; the
    // streamed text then gives the reason.
    ASSERT_TRUE(plan.has_value()) << text_of(plan);
    EXPECT_TRUE(validate_accompaniment_plan(*plan).has_value());
    // Three performed steps over two source sections give 3 occurrences but only 2 section
    // settings.
    ASSERT_EQ(plan->occurrences.size(), 3u);
    EXPECT_EQ(plan->sections.size(), 2u);
    // The first pass of s0 starts at tick 0, so the start of the third occurrence is the whole
    // shift between the two passes. Each section lasts two bars, so that shift is four bars.
    const auto third = plan->occurrences[2].performance_start;
    std::vector<DrumHit> first_a;
    std::vector<DrumHit> second_a;
    for (const auto& hit : plan->drums) {
        if (hit.section_id == "performance-section:one:1") first_a.push_back(hit);
        if (hit.section_id == "performance-section:three:1") second_a.push_back(hit);
        // A hit may carry no chord, so the prefix is checked only where an id is present.
        if (hit.chord_id) {
            EXPECT_TRUE(hit.chord_id->starts_with("performance-chord:")) << *hit.chord_id;
        }
    }
    // Two empty lists would have equal sizes and the loop below would check nothing, so the first
    // pass must hold hits.
    ASSERT_FALSE(first_a.empty());
    ASSERT_EQ(first_a.size(), second_a.size());
    for (std::size_t i = 0; i < first_a.size(); ++i) {
        // A hit at tick t of the first pass must return at t plus the shift with the same kind.
        // Any difference would mean that s0 had been composed anew for its return.
        EXPECT_EQ(second_a[i].start, first_a[i].start + third);
        EXPECT_EQ(second_a[i].kind, first_a[i].kind);
    }
    // A second run on equal input must give an equal plan, so composition may not depend on
    // anything that changes between calls.
    const auto again =
        plan_section_arrangement(song, a_b_a(), settings_for({"s0", "s1"}), std::nullopt, plain_sections);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *plan);
}

TEST(SectionPlan, IdentitySequenceKeepsSourceLabels) {
    const auto song = two_section_song();
    // The empty sequence stands for the song's own order, each section once. No pass needs telling
    // apart, so hits keep the labels s0 and s1 and chord ids get no performance prefix.
    const auto plan = plan_section_arrangement(song, {}, settings_for({"s0", "s1"}), std::nullopt, plain_sections);
    ASSERT_TRUE(plan.has_value()) << text_of(plan);
    for (const auto& hit : plan->drums) {
        EXPECT_TRUE(hit.section_id == "s0" || hit.section_id == "s1");
        if (hit.chord_id) {
            EXPECT_FALSE(hit.chord_id->starts_with("performance-chord:"));
        }
    }
}

TEST(SectionPlan, Refusals) {
    const auto song = two_section_song();
    // Drums are locked here, but no previous plan goes with these options; each case below decides
    // whether one is supplied.
    GenerationOptions locked;
    locked.locks.drums = 1;
    GenerationOptions guitar;
    guitar.guitar = GuitarConfiguration{};
    BandSettingsMap too_many = settings_for({"s0", "s1"});
    // The two real sections plus x0 to x510 make 513 entries. The extra keys name no section of
    // the song, yet the expected message is about the size of the request, not about unknown keys.
    for (int i = 0; i < 511; ++i) too_many.emplace(fmt::format("x{}", i), too_many.at("s0"));
    // This plan comes from a song with the single section s0. It is valid in itself but holds
    // nothing that a locked s1 could be kept from.
    const auto previous_of_s0 =
        plan_section_arrangement(test_songs::make_song(2, {2}), {}, settings_for({"s0"}), std::nullopt, plain_sections);
    ASSERT_TRUE(previous_of_s0.has_value()) << text_of(previous_of_s0);
    // Only s1 is locked. The map starts without that key because emplace would leave an existing
    // entry as it was, and the lock would be lost.
    auto mixed = settings_for({"s0"});
    mixed.emplace("s1", BandSettings{"rock", rock(), locked});

    // A case varies just the settings and the previous plan; song, order and mode are the same for
    // the whole table.
    struct Case {
        const char* name;
        BandSettingsMap settings;
        std::optional<AccompanimentPlan> previous;
        const char* text;
    };
    const Case cases[] = {
        {"guitar", settings_for({"s0", "s1"}, guitar), std::nullopt,
         "invalid generation options: guitar source composition requires the shared guitar planner adapter"},
        {"513 entries", too_many, std::nullopt,
         "invalid generation options: section arrangements require a bounded, nonempty performance"},
        {"missing", settings_for({"s0"}), std::nullopt,
         "invalid generation options: missing band settings for section 's1'"},
        {"lock without previous", settings_for({"s0", "s1"}, locked), std::nullopt,
         "locked accompaniment is incompatible: locked section tracks require a previous accompaniment"},
        {"lock without mapping", mixed, *previous_of_s0,
         "locked accompaniment is incompatible: the previous plan has no verifiable mapping for this "
         "locked section"},
    };
    for (const auto& c : cases) {
        // The order is empty, so both s0 and s1 are performed. That is why settings for s0 alone
        // are refused with the name of s1.
        const auto result = plan_section_arrangement(song, {}, c.settings, c.previous, plain_sections);
        EXPECT_EQ(text_of(result), c.text) << c.name;
    }
}

TEST(SectionPlan, DrumsLockedSectionsRegenerateTheirBassAtTheMaximumClock) {
    // The song is slower than rock's ceiling, so the bass is composed again at the maximum clock;
    // the drums lock must not demand a reference plan there.
    const auto song = two_section_song(100.0f);
    // If the style's maximum were also 100 there would be no faster clock to compose for, and the
    // test would pass without reaching the path it is about.
    ASSERT_NE(rock().tempo.maximumBpm, 100.0f);
    const auto previous =
        plan_section_arrangement(song, a_b_a(), settings_for({"s0", "s1"}), std::nullopt, plain_sections);
    ASSERT_TRUE(previous.has_value()) << text_of(previous);
    GenerationOptions locked;
    locked.locks.drums = 1;
    // The same song and order are used as for the previous plan, so each locked section can find
    // its own segment there.
    const auto plan = plan_section_arrangement(song, a_b_a(), settings_for({"s0", "s1"}, locked),
                                               std::optional<AccompanimentPlan>(*previous), plain_sections);
    ASSERT_TRUE(plan.has_value()) << text_of(plan);
    // The complete performed drum part is compared, so starts and labels must survive the cut from
    // the previous plan and the new layout, not just the kinds of hit.
    EXPECT_EQ(plan->drums, previous->drums);
}

TEST(SectionPlan, BassLockedSectionsKeepTheirOwnBass) {
    const auto song = two_section_song(100.0f);
    const auto previous =
        plan_section_arrangement(song, a_b_a(), settings_for({"s0", "s1"}), std::nullopt, plain_sections);
    ASSERT_TRUE(previous.has_value()) << text_of(previous);
    GenerationOptions locked;
    locked.locks.bass = 1;
    locked.take_offsets.bass = 3;  // a fresh take would change the bass; the lock keeps it
    const auto plan = plan_section_arrangement(song, a_b_a(), settings_for({"s0", "s1"}, locked),
                                               std::optional<AccompanimentPlan>(*previous), plain_sections);
    ASSERT_TRUE(plan.has_value()) << text_of(plan);
    // Equality with the previous bass shows that the lock outranks the take offset of 3 set on the
    // same track.
    EXPECT_EQ(plan->bass, previous->bass);
}

TEST(SectionPlan, ChartLockNeedsTheSameSourceClock) {
    GenerationOptions options;
    // Chart mode refuses a source without an explicit pulse policy, so even default values have to
    // be set here.
    options.chart_meter = ChartMeterInterpretation{};
    const auto song = two_section_song();
    const SectionPlanMode chart{.practice = false, .chart = true};
    const auto previous = plan_section_arrangement(song, {}, settings_for({"s0", "s1"}, options), std::nullopt, chart);
    ASSERT_TRUE(previous.has_value()) << text_of(previous);
    // Copying the options keeps the chart meter identical, which leaves the drums lock as the only
    // change and lets the kept plan succeed.
    auto locked = options;
    locked.locks.drums = 1;
    const auto kept = plan_section_arrangement(song, {}, settings_for({"s0", "s1"}, locked),
                                               std::optional<AccompanimentPlan>(*previous), chart);
    ASSERT_TRUE(kept.has_value()) << text_of(kept);
    EXPECT_EQ(kept->drums, previous->drums);

    auto triplet = locked;
    // Only the pulse changes; notes, meter and tempo stay the same. That alone is enough to refuse
    // the lock, because the kept drums were composed under another pulse.
    triplet.chart_meter->pulse = sequencer::SwingFeel::Triplet;
    EXPECT_EQ(text_of(plan_section_arrangement(song, {}, settings_for({"s0", "s1"}, triplet),
                                               std::optional<AccompanimentPlan>(*previous), chart)),
              "locked accompaniment is incompatible: locked source changed its canonical address, "
              "meter map, grouping, phase or player pulse");
}

TEST(SectionPlan, ChartModeCarriesTheChartClock) {
    GenerationOptions options;
    options.chart_meter = ChartMeterInterpretation{};
    const auto song = two_section_song();
    const auto plan = plan_section_arrangement(song, a_b_a(), settings_for({"s0", "s1"}, options), std::nullopt,
                                               SectionPlanMode{.practice = false, .chart = true});
    ASSERT_TRUE(plan.has_value()) << text_of(plan);
    EXPECT_EQ(plan->schema_version, plan_schema::chart_clock);
    ASSERT_TRUE(plan->chart_clock.has_value());
    // The clock records sources, not passes: s0 is performed twice but counted once, giving 2
    // entries for 3 occurrences.
    EXPECT_EQ(plan->chart_clock->sources.size(), 2u);
    EXPECT_TRUE(validate_accompaniment_plan(*plan).has_value());
}

TEST(SectionComposition, ChartSectionRefusals) {
    auto broken = two_section_song();
    // The song has no length and the options no chart_meter; the answer names the pulse policy.
    broken.length_ticks = 0;
    EXPECT_EQ(text_of(compose_chart_section(broken, rock(), GenerationOptions{}, std::nullopt)),
              "invalid generation options: every performed chart source needs its explicit pulse "
              "policy; legacy sources are not silently reinterpreted");

    GenerationOptions options;
    options.chart_meter = ChartMeterInterpretation{};
    auto song = test_songs::make_song(2);
    song.tempo = 100.0f;
    // The unlocked result serves twice below, as a reference that is accepted and, with its tempo
    // changed, as one that is refused.
    auto reference = compose_chart_section(song, rock(), options, std::nullopt);
    ASSERT_TRUE(reference.has_value()) << text_of(reference);
    auto locked = options;
    locked.locks.bass = 1;
    EXPECT_EQ(text_of(compose_chart_section(song, rock(), locked, std::nullopt)),
              "invalid generation options: locked chart source requires its previous canonical capture");
    const auto kept = compose_chart_section(song, rock(), locked, std::optional<AccompanimentPlan>(*reference));
    ASSERT_TRUE(kept.has_value()) << text_of(kept);
    EXPECT_EQ(kept->bass, reference->bass);
    auto shifted = *reference;
    // The tempo moves by the smallest step a float allows, about 0.0000076 at a tempo of 100. The
    // refusal shows that the clocks are compared exactly, with no tolerance.
    shifted.tempo = std::nextafter(shifted.tempo, 200.0f);
    EXPECT_EQ(text_of(compose_chart_section(song, rock(), locked, std::optional<AccompanimentPlan>(shifted))),
              "locked accompaniment is incompatible: locked chart source differs in native tempo, "
              "meter, phase or pulse policy");
}

TEST(SectionComposition, SlowPracticeBelowTheStyleMinimum) {
    auto manifest = rock();
    // The minimum is fixed at 60 so that the song's 50 lies below it whatever the registered style
    // says.
    manifest.tempo.minimumBpm = 60.0f;
    auto song = test_songs::make_song(2);
    song.tempo = 50.0f;
    GenerationOptions practice;
    // The revision is the explicit consent to go below the minimum. The last check of this test
    // drops it and the same song is refused, even though practice is still requested.
    practice.slow_practice = slow_practice_revision;
    const auto plan = compose_slow_practice_section(true, song, manifest, practice, std::nullopt);
    ASSERT_TRUE(plan.has_value()) << text_of(plan);
    // The notes are composed at 60 but the plan reports 50, the tempo at which the section will be
    // played.
    EXPECT_EQ(plan->tempo, 50.0f);
    EXPECT_EQ(plan->schema_version, plan_schema::sampled_seeds);
    EXPECT_EQ(text_of(compose_slow_practice_section(true, song, manifest, GenerationOptions{}, std::nullopt)),
              "invalid generation options: below-style-minimum generation requires an explicit source "
              "slow-practice revision; old sources can only preserve both locked tracks");
}

TEST(SectionComposition, SegmentExtraction) {
    auto plan = test_plans::plain_plan();
    // The id is written as a performed one, so the cut has a prefix to remove:
    // performance-chord:x:1:c1 must come back as c1.
    plan.bass[0].chord_id = "performance-chord:x:1:c1";
    // The source range and the performed range both cover the whole plan, so ticks do not move and
    // only the labels change.
    const SectionOccurrence whole{"x", "A", 0, plan.length_ticks, 0, plan.length_ticks, 0};
    const auto segment = extract_plan_segment(plan, whole);
    ASSERT_TRUE(segment.has_value()) << text_of(segment);
    EXPECT_EQ(segment->bass[0].chord_id, "c1");
    EXPECT_EQ(segment->bass[0].section_id, "A");

    // The performed range starts exactly at the plan's end, so none of its 10 ticks lie inside the
    // plan.
    const SectionOccurrence outside{"x", "A", 0, 10, plan.length_ticks, plan.length_ticks + 10, 0};
    EXPECT_EQ(text_of(extract_plan_segment(plan, outside)), "invalid song model: invalid arrangement segment bounds");
    // The occurrence is the one that succeeded above; the presence of a keyboard part is by itself
    // enough to refuse the cut.
    plan.keyboard = KeyboardPart{};
    EXPECT_EQ(text_of(extract_plan_segment(plan, whole)),
              "invalid generation options: keyboard segment extraction requires its source projection");
}

TEST(SectionComposition, ChartClockCheckRefusesDiscardedPlayedRhythm) {
    GenerationOptions options;
    options.chart_meter = ChartMeterInterpretation{};
    const auto song = test_songs::make_song(2);
    const auto plan = compose_chart_section(song, rock(), options, std::nullopt);
    ASSERT_TRUE(plan.has_value()) << text_of(plan);
    // The copy differs from the composed song only in its schema and one silence for the drums
    // from tick 3840 to 7680. The clock itself is untouched, so the refusal must come from the
    // played rhythm.
    auto played = song;
    played.schema = 3;
    played.playback_instructions.push_back(sequencer::PlaybackInstruction{
        3840, 7680, sequencer::InstructionKind::Silence, sequencer::PlaybackTarget::Drums});
    const auto checked = check_chart_clock_capture(*plan->chart_clock, *plan, played);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(format_generation_error(checked.error()),
              "invalid generation options: chart clock capture cannot discard played rhythm instructions");
    // The same capture and plan pass with the original song, which rules them out as the cause of
    // the refusal above.
    EXPECT_TRUE(check_chart_clock_capture(*plan->chart_clock, *plan, song).has_value());
}

}  // namespace
}  // namespace tarvel::arranger
