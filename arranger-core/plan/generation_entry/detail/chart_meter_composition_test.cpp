// Chart-meter composition: the policies it leaves to other adapters, the meters a style must play,
// the harmony it needs, and charts in odd meters composed to validated plans.

#include "arranger-core/plan/generation_entry/chart_meter_composition.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "arranger-core/plan/validation/plan_validation.hpp"
#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::Song;
using sequencer::SwingFeel;

// Shared by the whole suite; the expected texts below spell out "rock", so another style here
// would break those comparisons.
const StyleId rock{"rock"};

// Returns a copy, so a test can edit the manifest without touching the global registry. The lookup
// result is dereferenced unchecked, so the style has to be registered.
StyleManifest rock_manifest() { return lookup_style(global_style_registry(), rock)->get(); }

// `bars` bars of numerator/8 at 960 ticks per quarter, one chord per bar.
Song eighths_chart(std::uint8_t numerator, std::uint64_t bars, float tempo) {
    Song song = test_plans::default_chart_song(4, tempo);
    // An eighth is 480 ticks, half of the 960-tick quarter, so a 5/8 bar is 2400 ticks and a 7/8
    // bar is 3360.
    const std::uint64_t bar = std::uint64_t{numerator} * 480;
    song.time_signature = {numerator, 8};
    song.length_ticks = bars * bar;
    // The base song's section was sized for its own meter, so its end has to move with the new
    // length. Eight bars of 5/8 end at 19200.
    song.sections[0].end_tick = song.length_ticks;
    const char* symbols[] = {"Am", "F", "C", "G"};
    song.chords.clear();
    for (std::uint64_t i = 0; i < bars; ++i) {
        sequencer::ChordEvent chord;
        chord.id = "chord-" + std::to_string(i + 1);
        // A failed expectation in this helper marks the test as failed but does not stop it, so
        // the chart is still built to its full length.
        EXPECT_TRUE(sequencer::set_chord_symbol(chord, symbols[i % 4]));
        // Chords lie back to back without gaps, and the last one ends exactly at length_ticks.
        chord.start_tick = i * bar;
        chord.length_ticks = bar;
        song.chords.push_back(chord);
    }
    return song;
}

// Success becomes the empty string, so one string comparison covers both a composed chart and a
// particular refusal.
std::string text_of(const std::expected<ChartMeterComposition, GenerationError>& result) {
    return result ? std::string() : format_generation_error(result.error());
}

// Each row makes one change to an otherwise valid 4/4 request and compares the complete error
// text. The first row changes nothing and shows that the base request composes, so a refusal in
// another row comes from that row's change.
TEST(ComposeChartMeter, RefusesWhatItDoesNotServe) {
    struct Case {
        const char* name;
        std::function<void(Song&, GenerationOptions&)> change;
        std::string expected;
    };
    // The limit is read from the manifest, so the tempo row stays just above it if the style's
    // range changes.
    const float maximum = rock_manifest().tempo.maximumBpm;
    const Case cases[] = {
        {"a 4/4 chart composes", [](Song&, GenerationOptions&) {}, ""},
        {"options carrying the chart policy",
         [](Song&, GenerationOptions& o) { o.chart_meter = ChartMeterInterpretation{}; },
         "invalid generation options: prepare raw chart notes with an explicit policy argument, then "
         "capture the complete source clock"},
        {"a tempo just above the style's maximum", [=](Song& s, GenerationOptions&) { s.tempo = maximum + 0.5f; },
         "invalid generation options: chart composition needs an admitted style reference tempo"},
        {"ALT TIME", [](Song&, GenerationOptions& o) { o.alt_time = AltTime::HalfTime; },
         "invalid generation options: chart ALT and slow-practice policies require explicit source "
         "clock composition"},
        {"a track lock", [](Song&, GenerationOptions& o) { o.locks.drums = 1; },
         "invalid generation options: chart guitar and track locks require the source-owned capture "
         "adapter"},
        {"an empty chord list", [](Song& s, GenerationOptions&) { s.chords.clear(); },
         "invalid song model: chart composition needs supported harmony or explicit N.C."},
        {"only explicit no-chords compose drums",
         [](Song& s, GenerationOptions&) {
             // An empty chord list is refused while a list of N.C. events composes, so a chart
             // without harmony has to say so explicitly. Symbol and kind are changed together to
             // make each event such a label.
             for (auto& chord : s.chords) {
                 chord.symbol = "N.C.";
                 chord.kind = sequencer::ChordKind::FreeLabel;
             }
         },
         ""},
    };
    for (const Case& c : cases) {
        // Song and options are rebuilt for each row, so one row's change cannot leak into the
        // next.
        Song song = test_plans::default_chart_song();
        GenerationOptions options;
        c.change(song, options);
        EXPECT_EQ(text_of(compose_chart_meter(song, rock, options, 1, SwingFeel::EvenEighths, global_style_registry())),
                  c.expected)
            << c.name;
    }
}

TEST(CheckChartMeterSupport, FiveEightIsPlayedByTheSampledRecipeOnly) {
    const Song song = eighths_chart(5, 4, 120.0f);
    StyleManifest manifest = rock_manifest();
    // Removing 5/8 from the list, if it is there, means the acceptance below cannot come from the
    // manifest's own meters.
    std::erase(manifest.supportedTimeSignatures, sequencer::TimeSignature{5, 8});
    EXPECT_TRUE(check_chart_meter_support(song, manifest, 1, SwingFeel::EvenEighths));
    // Only the recipe revision differs from the accepted call, so it alone decides the refusal.
    manifest.recipeRevision = 3;
    auto refused = check_chart_meter_support(song, manifest, 1, SwingFeel::EvenEighths);
    // The assertion ends the test when the call succeeds, because reading error() from an expected
    // that holds a value is undefined.
    ASSERT_FALSE(refused);
    EXPECT_EQ(format_generation_error(refused.error()),
              "invalid generation options: style `rock` does not support chart component 5/8");
}

TEST(CheckChartMeterSupport, BoundsTheBarCount) {
    // This shows that 4097 bars are too many; it does not pin down the largest count still
    // accepted.
    const Song song = test_plans::default_chart_song(4097);
    auto refused = check_chart_meter_support(song, rock_manifest(), 1, SwingFeel::EvenEighths);
    ASSERT_FALSE(refused);
    EXPECT_EQ(format_generation_error(refused.error()),
              "invalid generation options: chart meter support exceeds the bounded source bar count");
}

TEST(ComposeChartMeter, OddMetersComposeToValidatedPlans) {
    for (std::uint8_t numerator : {5, 7}) {
        const Song song = eighths_chart(numerator, 8, 120.0f);
        for (SwingFeel pulse : {SwingFeel::EvenEighths, SwingFeel::Triplet}) {
            auto composed = compose_chart_meter(song, rock, GenerationOptions{}, 1, pulse, global_style_registry());
            // Only the triplet pulse may be refused for these meters. A refusal under even eighths
            // falls through to the assertion below and fails the test.
            if (!composed && pulse == SwingFeel::Triplet) {
                // A pulse that cannot play the meter is refused by the chart-meter policy.
                EXPECT_TRUE(text_of(composed).starts_with("invalid")) << text_of(composed);
                continue;
            }
            // The cast prints the numerator as a number, since a std::uint8_t is streamed as a
            // character.
            ASSERT_TRUE(composed) << int(numerator) << ": " << text_of(composed);
            EXPECT_TRUE(validate_accompaniment_plan(composed->plan));
            EXPECT_FALSE(composed->plan.drums.empty()) << int(numerator);
            EXPECT_FALSE(composed->plan.bass.empty()) << int(numerator);
            EXPECT_EQ(composed->plan.sampled_performance_revision, 3u);
            // A second run with the same arguments must give an equal plan, so composition may not
            // depend on hidden state or chance.
            auto again = compose_chart_meter(song, rock, GenerationOptions{}, 1, pulse, global_style_registry());
            ASSERT_TRUE(again);
            EXPECT_EQ(again->plan, composed->plan);
        }
    }
}

TEST(CapturePerformedChartSources, NeedsAnExplicitPulsePerSection) {
    Song song = test_plans::default_chart_song(8);
    song.sections = {sequencer::Section{.id = "A", .label = "A", .start_tick = 0, .end_tick = 4 * test_plans::bar},
                     sequencer::Section{
                         .id = "B", .label = "B", .start_tick = 4 * test_plans::bar, .end_tick = 8 * test_plans::bar}};
    // The map keys are the section ids of the song, which is how an arrangement is matched to its
    // section.
    std::map<std::string, SectionArrangement> sections{{"A", test_plans::builtin_arrangement()},
                                                       {"B", test_plans::builtin_arrangement()}};
    auto missing = capture_performed_chart_sources(song, sections);
    ASSERT_FALSE(missing);
    EXPECT_EQ(format_generation_error(missing.error()),
              "invalid generation options: performed chart source is missing its explicit pulse policy");
    // A default interpretation in both sections is enough; what was missing is the policy itself,
    // not a particular value in it.
    for (auto& [key, arrangement] : sections) arrangement.options.chart_meter = ChartMeterInterpretation{};
    auto captured = capture_performed_chart_sources(song, sections);
    ASSERT_TRUE(captured) << format_generation_error(captured.error());
    ASSERT_EQ(captured->size(), 2u);
    // Source bounds are ticks of the whole song, so section B starts at bar four and is not
    // shifted back to zero.
    EXPECT_EQ((*captured)[1].source_start, 4 * test_plans::bar);
    EXPECT_EQ((*captured)[1].source_end, 8 * test_plans::bar);
}

// The error is built by hand, so this checks only the wording and that the style name reaches it.
TEST(ChartBassAdmissionError, NamesTheStyle) {
    EXPECT_EQ(format_generation_error(chart_bass_admission_error(
                  "rock", BassRealizationError{BassRealizationError::RealizationRemovesNote{}})),
              "invalid generation options: style rock chart bass admission failed: active-tempo "
              "realization would remove an already selected maximum-tempo note");
}

}  // namespace
}  // namespace tarvel::arranger
