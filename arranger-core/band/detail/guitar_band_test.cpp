/*
 * Tests composing a guitar with the rest of the band, from a test chart to a stored plan that can
 * be proved again from its own sources. Band compiles a chart into a performance and composes it,
 * and expect_guitar_proved then checks the plan against that same performed song. The property
 * tests sweep styles, meters, layouts and options. The others pin single rules: schema choice,
 * tempo, locks, section settings and the exact text of refusals. Several of them edit a copy of a
 * good plan and expect a particular check to refuse it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "arranger-core/band/compose.hpp"
#include "arranger-core/band/detail/band_parts.hpp"
#include "arranger-core/plan/guitar_capture/captured_guitar_checks.hpp"
#include "arranger-core/plan/guitar_capture/captured_performance.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/sections/plan/section_composition.hpp"
#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "test-support/composer/guitar_band.hpp"

namespace tarvel::arranger {
namespace {

using test_guitar::Layout;

// The id must be registered, since the lookup result is dereferenced straight away. The reference
// points into the global registry, so a test that changes a style has to copy it first.
const StyleManifest& style(std::string_view id) { return lookup_style(global_style_registry(), id)->get(); }
// The index is cast without a range check, so it must stay below builtin_style_count.
const StyleManifest& builtin(std::size_t index) { return style(builtin_style_id(static_cast<BuiltinStyle>(index))); }

// A failure is recorded with ADD_FAILURE because the ASSERT macros can't be used in a function
// that returns a value. The test then goes on with default options and is still reported as
// failed.
GenerationOptions guitar_options(const StyleManifest& manifest, std::uint32_t take = 0) {
    auto options = test_guitar::guitar_role_options(manifest, take);
    if (!options) ADD_FAILURE() << to_string(options.error());
    return options.value_or(GenerationOptions{});
}

// A chart, its sequence and its performance, composed with one style through the band's front door;
// a settings map (a section's own band settings) goes through the parts stage directly.
struct Band {
    test_guitar::LayoutChart chart;
    // The compiled form of chart. Its song is what a stored guitar is later verified against, so
    // checks must use the Band that composed the plan.
    sequencer::PerformedSong performed;

    explicit Band(test_guitar::LayoutChart c) : chart(std::move(c)) {
        // Compiles from the member, because c has already been moved from. A constructor can't use
        // ASSERT either, so a failed compile is recorded and leaves an empty performance.
        auto compiled = sequencer::compile_performance(chart.song, chart.sequence);
        if (!compiled) ADD_FAILURE() << sequencer::to_string(compiled.error());
        performed = std::move(compiled).value_or(sequencer::PerformedSong{});
    }

    std::expected<AccompanimentPlan, std::string> compose(
        const StyleManifest& manifest, const GenerationOptions& options,
        const std::optional<AccompanimentPlan>& previous = std::nullopt, const BandSettingsMap& settings = {}) const {
        // Without section settings the call goes through the whole front door, including its
        // handling of the previous plan.
        if (settings.empty()) {
            return compose_band_accompaniment(chart.song, chart.sequence, performed, manifest, options, previous);
        }
        GenerationOptions stage_options = options;
        // The stage is composed without guitar and guitar lock, so the guitar is added just once,
        // by compose_band_parts below, which knows the section settings. This mirrors what
        // compose_band_accompaniment does for its own section stage.
        stage_options.guitar.reset();
        stage_options.locks.guitar = 0;
        auto stage =
            compose_band_accompaniment(chart.song, chart.sequence, performed, manifest, stage_options, std::nullopt);
        if (!stage) return stage;
        // The global settings keep the full options with the guitar; they serve the sections that
        // settings has no entry for. The previous plan enters at this step, where a guitar lock
        // finds its captures.
        const BandSettings global{manifest.id.text, manifest, options};
        return compose_band_parts(chart.song, chart.sequence, global, settings, previous, std::move(*stage));
    }
};

// Charts are four bars long, and callers vary the meter and tempo.
test_charts::ChartShape shape(std::uint8_t numerator, std::uint8_t denominator, float tempo = 110.0f) {
    test_charts::ChartShape s;
    s.numerator = numerator;
    s.denominator = denominator;
    s.tempo = tempo;
    s.bars = 4;
    return s;
}

// The text_of overloads turn a result into "ok" or its error text, so that one EXPECT_EQ covers
// both outcomes and a failing test prints the reason.
std::string text_of(const std::expected<AccompanimentPlan, std::string>& result) {
    return result ? std::string("ok") : result.error();
}

std::string text_of(const std::expected<void, std::string>& result) {
    return result ? std::string("ok") : result.error();
}

// A GenerationError is formatted first, so its text may carry a prefix that a plain string error
// lacks.
std::string text_of(const std::expected<void, GenerationError>& result) {
    return result ? std::string("ok") : format_generation_error(result.error());
}

// Everything a stored guitar promises: the plan validates, every capture and the stored part
// re-verify, and the part is what its canonical sources compose to for the performed song.
void expect_guitar_proved(const AccompanimentPlan& plan, const sequencer::Song& performed_song,
                          const std::string& name) {
    EXPECT_EQ(text_of(validate_accompaniment_plan(plan)), "ok") << name;
    // ASSERT returns from this helper alone. The calling test goes on after it, with the failure
    // recorded.
    ASSERT_TRUE(plan.guitar_source.has_value()) << name;
    const CapturedGuitarSource& source = *plan.guitar_source;
    EXPECT_EQ(text_of(validate_captured_guitar_source(source)), "ok") << name;
    for (const auto& [key, capture] : source.captures) {
        // A capture can be without a performance, and then there is nothing to admit again.
        if (!capture.performance) continue;
        EXPECT_TRUE(reverify_guitar_admission(*capture.performance).has_value()) << name << " " << key;
        // The tempo must be the performed song's own, also when slow practice planned the part at
        // another one. With a chart at 50 and a style minimum of 60, the capture has to say 50.
        EXPECT_TRUE(same_tempo_bits(capture.performance->tempo_bpm, performed_song.tempo)) << name << " " << key;
    }
    // The captures were checked one by one above; this checks the assembled part against what they
    // compose to.
    EXPECT_EQ(text_of(verify_captured_guitar_performance(source, performed_song)), "ok") << name;
    // Plans made without a chart pulse have no clock to check.
    if (plan.chart_clock) {
        EXPECT_EQ(text_of(check_chart_clock_capture(*plan.chart_clock, plan, performed_song)), "ok") << name;
    }
}

// Every built-in style in every meter and section layout (the layout turning with the meter), each
// style taking its own combination of take, played comping controls, slow practice and chart pulse,
// so that each combination meets several styles. A section whose own settings disable the guitar needs the
// section arrangements the section plan records, so that layout is composed in slow practice.
TEST(BandGuitarProperties, EveryStyleMeterAndLayoutComposesAProvedGuitar) {
    struct Meter {
        std::uint8_t numerator;
        std::uint8_t denominator;
    };
    constexpr Meter meters[] = {{4, 4}, {3, 4}, {6, 8}, {12, 8}};
    constexpr Layout layouts[] = {Layout::Single, Layout::AABA, Layout::AABANoChordB, Layout::AABA2};
    std::size_t composed = 0;
    for (std::size_t s = 0; s < builtin_style_count; ++s) {
        const StyleManifest& manifest = builtin(s);
        for (std::size_t m = 0; m < std::size(meters); ++m) {
            const Meter meter = meters[m];
            // The meter index m takes four values, so each style meets each of the four layouts
            // once. Style 5 in 6/8 (m = 2) gets (5 + 2) % 4 = 3, which is AABA2.
            const Layout layout = layouts[(s + m) % 4];
            // Take, controls, practice and pulse are the four lowest bits of the style index.
            // Style 5 is 0101 in binary: take 1, no controls, practice on, no pulse. Style 11 is
            // 1011: take 1, controls on, practice off, pulse on. AABA2 turns practice on whatever
            // the bit says.
            const std::uint32_t take = static_cast<std::uint32_t>(s % 2);
            const bool controls = s / 2 % 2 == 1;
            const bool practice = s / 4 % 2 == 1 || layout == Layout::AABA2;
            const bool pulse = s / 8 % 2 == 1;
            auto chart =
                test_guitar::layout_chart(shape(meter.numerator, meter.denominator, practice ? 50.0f : 110.0f), layout);
            if (controls) {
                const std::uint64_t bar = test_charts::bar_ticks(shape(meter.numerator, meter.denominator));
                // The charts in these tests that get a playback instruction are set to song schema
                // 3 along with it.
                chart.song.schema = 3;
                // The shot covers the first half of the second bar. It is measured in bar ticks,
                // so it falls in the same place in each meter.
                chart.song.playback_instructions.push_back(
                    {bar, bar + bar / 2, sequencer::InstructionKind::Shot, sequencer::PlaybackTarget::Comping});
            }
            const Band band(std::move(chart));
            GenerationOptions options = guitar_options(manifest, take);
            if (practice) options.slow_practice = slow_practice_revision;
            if (pulse) options.chart_meter = ChartMeterInterpretation{};
            BandSettingsMap settings;
            // This layout alone goes through the settings road of Band::compose. Section B gets
            // the same options without a guitar, while section A repeats the global ones, so the
            // two sections differ in nothing else.
            if (layout == Layout::AABA2) {
                GenerationOptions silent = options;
                silent.guitar.reset();
                settings.emplace(test_guitar::section_b, BandSettings{manifest.id.text, manifest, silent});
                settings.emplace(test_guitar::section_a, BandSettings{manifest.id.text, manifest, options});
            }
            const std::string name = fmt::format("{} {}/{} layout {} take {} controls {} practice {} pulse {}",
                                                 manifest.id.text, meter.numerator, meter.denominator,
                                                 static_cast<int>(layout), take, controls, practice, pulse);
            const auto plan = band.compose(manifest, options, std::nullopt, settings);
            if (!plan) {
                // Only what fails without a guitar may fail with one.
                GenerationOptions without = options;
                without.guitar.reset();
                // The same chart is composed without a guitar and must fail with the same text. If
                // that composes, text_of gives "ok", which differs from the error, and the test
                // fails.
                EXPECT_EQ(plan.error(), text_of(band.compose(manifest, without))) << name;
                continue;
            }
            ++composed;
            expect_guitar_proved(*plan, band.performed.song, name);
            // The pulse is tested before the controls, so a chart with both is expected to be
            // chart_clock. The template fallback is accepted as well, but just where controls were
            // played.
            const std::uint32_t kind = plan->guitar_source->capture_kind;
            const std::uint32_t plain_kind = pulse      ? guitar_capture_kind::chart_clock
                                             : controls ? guitar_capture_kind::controlled
                                                        : guitar_capture_kind::assembled;
            EXPECT_TRUE(kind == plain_kind || (controls && kind == guitar_capture_kind::template_fallback)) << name;
            if (practice) {
                // Practice charts are written at 50, and the plan must keep that tempo even when
                // it is below the style's minimum.
                EXPECT_EQ(plan->tempo, 50.0f) << name;
            }

            // A guitar lock over the unchanged chart keeps every captured part bit for bit, also
            // when only the intensity changed.
            GenerationOptions locked = options;
            locked.locks.guitar = 1;
            // The intensity changes for even m (4/4 and 6/8) and stays as it was for odd m, so the
            // lock is tried both ways.
            locked.intensity = m % 2 == 0 ? 0.4f : options.intensity;
            BandSettingsMap locked_settings = settings;
            // Section settings hold complete options, so the lock and the intensity have to be
            // repeated in them. The silent section gets lock 0, as it has no guitar to lock.
            for (auto& [key, entry] : locked_settings) {
                entry.options.locks.guitar = entry.options.guitar ? 1 : 0;
                entry.options.intensity = locked.intensity;
            }
            const auto again = band.compose(manifest, locked, *plan, locked_settings);
            ASSERT_TRUE(again.has_value()) << name << ": " << again.error();
            // Compares with the first plan rather than just checking validity: a freshly planned
            // guitar could be valid too, and would show that the lock did nothing.
            EXPECT_EQ(again->guitar_source->captures, plan->guitar_source->captures) << name;
            EXPECT_TRUE(guitar_records_equal(again->guitar_source->performance, plan->guitar_source->performance))
                << name;
        }
    }
    // There are four meters per style, so more than three quarters of the combinations must
    // compose. Without this bound the test could pass with nearly all of them taking the failure
    // branch.
    EXPECT_GT(composed, builtin_style_count * 3);
}

// The chart is shared, but the options are built anew for each call, and the whole plans are
// compared, not just their guitars.
TEST(BandGuitarProperties, SameInputsGiveTheSamePlanBitForBit) {
    for (const Layout layout : {Layout::AABA, Layout::AABANoChordB}) {
        const Band band(test_guitar::layout_chart(shape(4, 4), layout));
        for (const std::string_view id : {"rock", "bossa-nova", "trap"}) {
            const auto first = band.compose(style(id), guitar_options(style(id), 1));
            const auto second = band.compose(style(id), guitar_options(style(id), 1));
            ASSERT_TRUE(first && second) << id;
            EXPECT_TRUE(*first == *second) << id;
        }
    }
}

// Slow practice used to plan the guitar at the style's minimum and keep that tempo, so assembly,
// the lock and the captured checks (which all demand the performed song's own tempo) refused every
// such plan. The part is planned at the minimum and stored at the chart's tempo.
TEST(BandGuitar, SlowPracticeBelowTheStyleMinimumKeepsTheChartTempo) {
    // A copy, so the raised minimum stays out of the global registry. With the chart at 50 and the
    // minimum at 60, the planning tempo and the stored tempo can be told apart.
    StyleManifest manifest = style("rock");
    manifest.tempo.minimumBpm = 60.0f;
    const Band band(test_guitar::layout_chart(shape(4, 4, 50.0f), Layout::AABA));
    GenerationOptions options = guitar_options(manifest);
    options.slow_practice = slow_practice_revision;
    const auto plan = band.compose(manifest, options);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->tempo, 50.0f);
    // Slow practice decides the schema here, not the presence of a guitar.
    EXPECT_EQ(plan->schema_version, plan_schema::sampled_seeds);
    EXPECT_EQ(plan->guitar_source->performance.tempo_bpm, 50.0f);
    expect_guitar_proved(*plan, band.performed.song, "slow practice");

    // The part is the one planned at the style's minimum: the same notes as the chart played at
    // that tempo.
    const Band at_minimum(test_guitar::layout_chart(shape(4, 4, manifest.tempo.minimumBpm), Layout::AABA));
    // This chart is written at 60 and composed without slow practice, so nothing has to be
    // adjusted. Just the notes are compared, because the stored tempos differ: 50 in one plan and
    // 60 in the other.
    const auto planned = at_minimum.compose(manifest, guitar_options(manifest));
    ASSERT_TRUE(planned.has_value()) << planned.error();
    EXPECT_TRUE(std::ranges::equal(plan->guitar_source->performance.notes, planned->guitar_source->performance.notes,
                                   [](const auto& a, const auto& b) { return guitar_records_equal(a, b); }));
}

TEST(BandGuitar, ChartPulsePlansCarryTheChartClockKind) {
    const Band band(test_guitar::layout_chart(shape(6, 8), Layout::AABA));
    GenerationOptions options = guitar_options(style("folk"));
    // Having a chart_meter value is what asks for the chart pulse in these tests.
    options.chart_meter = ChartMeterInterpretation{};
    const auto plan = band.compose(style("folk"), options);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->guitar_source->capture_kind, guitar_capture_kind::chart_clock);
    // The chart clock decides the schema although the plan also holds a guitar.
    EXPECT_EQ(plan->schema_version, plan_schema::chart_clock);
    expect_guitar_proved(*plan, band.performed.song, "chart pulse");
    EXPECT_EQ(text_of(check_chart_clock_capture(*plan->chart_clock, *plan, band.performed.song)), "ok");
    // The chart clock is trusted again only with the stored guitar re-composed from its sources.
    auto touched = *plan;
    // Flipping the lowest bit moves the velocity by exactly one, 96 to 97 or 97 to 96, so the note
    // is sure to differ. The chart clock itself is left alone, which shows that its check reads
    // the guitar as well.
    touched.guitar_source->performance.notes.back().velocity ^= 1;
    EXPECT_EQ(text_of(check_chart_clock_capture(*touched.chart_clock, touched, band.performed.song)),
              "invalid generation options: captured guitar performance differs from its canonical sources");
}

// One stored choice changed at a time: the plan check or the re-composition names it exactly.
TEST(BandGuitar, ChangedStoredChoicesAreRefusedWithTheirText) {
    const Band band(test_guitar::layout_chart(shape(4, 4), Layout::AABA));
    const auto composed = band.compose(style("rock"), guitar_options(style("rock")));
    ASSERT_TRUE(composed.has_value()) << composed.error();
    // A second base plan with the chart pulse, for the case that edits a pulse which a plain plan
    // would not carry.
    GenerationOptions pulse_options = guitar_options(style("rock"));
    pulse_options.chart_meter = ChartMeterInterpretation{};
    const auto pulsed = band.compose(style("rock"), pulse_options);
    ASSERT_TRUE(pulsed.has_value()) << pulsed.error();

    using Edit = std::function<void(AccompanimentPlan&)>;
    // One row is one edit and the two texts it must give. chart_clock picks the base plan, and
    // "ok" means that check does not notice the edit.
    struct Case {
        const char* name;
        bool chart_clock;
        Edit edit;
        std::string validation;    // validate_accompaniment_plan
        std::string verification;  // verify_captured_guitar_performance
    };
    constexpr std::string_view prefix = "invalid generation options: ";
    // The same reason reads differently from the two checks: the plan check puts the prefix in
    // front, the source check gives the bare text.
    const auto options_text = [&](std::string_view text) { return std::string(prefix) + std::string(text); };
    // The return type is written out because a lambda would otherwise return a copy, and the edits
    // would not reach the plan.
    const auto first_capture = [](AccompanimentPlan& p) -> GuitarSourceCapture& {
        return p.guitar_source->captures.begin()->second;
    };
    const std::string differs = "captured guitar performance differs from its canonical sources";
    const std::string clock_options = "captured guitar source clock/options disagree";
    const std::string part4 = "captured control entries require part4 and their explicit policy";
    const std::string mapping = "invalid captured guitar source/output mapping";
    // The rows show which check guards what. A changed note passes the plan check and is caught by
    // composing again. A changed capo in the requested options is caught by the plan check alone,
    // since the source check is given no options. A changed kind, flag, window, fill or tempo is
    // refused by both. The last row marks the limit: the requested intensity may differ from the
    // captured one.
    const Case cases[] = {
        {"one note's velocity", false,
         [](AccompanimentPlan& p) { p.guitar_source->performance.notes.front().velocity ^= 1; }, "ok", differs},
        {"one capture's fill", false,
         [&](AccompanimentPlan& p) { first_capture(p).configuration->setup.fill += 0.125f; },
         options_text(clock_options), clock_options},
        {"the capture kind", false, [](AccompanimentPlan& p) { p.guitar_source->capture_kind = 4; },
         options_text(part4), part4},
        {"the fallback flag", false, [](AccompanimentPlan& p) { p.guitar_source->template_fallback = 1; },
         options_text(part4), part4},
        {"one occurrence window", false,
         [](AccompanimentPlan& p) { p.guitar_source->occurrences[1].performance_start += 1; }, options_text(mapping),
         mapping},
        {"the stored tempo recorded as NaN", false,
         [](AccompanimentPlan& p) { p.guitar_source->performance.tempo_bpm = std::nanf(""); },
         options_text(clock_options), clock_options},
        {"one source record's chart pulse", true,
         [&](AccompanimentPlan& p) {
             auto& record = first_capture(p).performance->sources.front();
             // Switches between 0 and 1, so the record disagrees with its band source whichever
             // value it had.
             record.chart_pulse = record.chart_pulse == 0 ? 1 : 0;
         },
         options_text("chart guitar disagrees with its band source pulse or clock"), differs},
        {"a capture's capo against its requested guitar", false,
         [&](AccompanimentPlan& p) { p.options.guitar->setup.capo = 2; },
         options_text("captured guitar source disagrees with its requested membership/renderer/setup"), "ok"},
        {"only the requested intensity", false, [&](AccompanimentPlan& p) { p.options.guitar->setup.intensity = 0.3f; },
         "ok", "ok"},
    };
    for (const auto& c : cases) {
        // Each row starts from a fresh copy, so edits don't add up.
        AccompanimentPlan plan = c.chart_clock ? *pulsed : *composed;
        c.edit(plan);
        const std::string validation = text_of(validate_accompaniment_plan(plan));
        const std::string verification =
            text_of(verify_captured_guitar_performance(*plan.guitar_source, band.performed.song));
        // EXPECT rather than ASSERT, so one wrong row doesn't hide the results of the rows after
        // it.
        EXPECT_EQ(validation, c.validation) << c.name;
        EXPECT_EQ(verification, c.verification) << c.name;
    }
}

// A chart pulse over a chart written all "N.C.": the guitar stays silent on its plain schema and
// the chart silence check maps every captured rest.
TEST(BandGuitar, ASilentChartGuitarCarriesExactlyItsCapturedRests) {
    auto chart = test_guitar::layout_chart(shape(4, 4), Layout::AABA);
    // Both the written symbol and the kind are changed, so no chord is left for the guitar to
    // play.
    for (auto& chord : chart.song.chords) {
        chord.symbol = "N.C.";
        chord.kind = sequencer::ChordKind::FreeLabel;
    }
    const Band band(std::move(chart));
    GenerationOptions options = guitar_options(style("rock"));
    options.chart_meter = ChartMeterInterpretation{};
    const auto plan = band.compose(style("rock"), options);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->guitar_source->capture_kind, guitar_capture_kind::chart_clock);
    // The silent part keeps schema 1 although its capture kind is chart_clock: the kind records
    // how it was captured, not what it contains.
    EXPECT_EQ(plan->guitar_source->performance.schema, 1u);
    expect_guitar_proved(*plan, band.performed.song, "silent chart");

    auto shifted = *plan;
    auto& rests = shifted.guitar_source->performance.rests;
    ASSERT_GE(rests.size(), 2u);
    // Moves the border between the first two rests one tick earlier. Where they meet at 3840, they
    // would now meet at 3839: the total silence is unchanged and no gap opens, so a check that
    // just looked for silence would pass. The mapping from the captured rests is what no longer
    // fits.
    rests[0].end -= 1;
    rests[1].start -= 1;
    EXPECT_EQ(text_of(validate_accompaniment_plan(shifted)),
              "invalid generation options: chart guitar silence differs from its exact canonical rest mapping");
}

TEST(BandGuitar, TheFinishStoresTheUsersSettingsAndTheRightSchema) {
    // Played drums in slow practice: the rhythm capture decides the schema.
    auto chart = test_guitar::layout_chart(shape(4, 4, 50.0f), Layout::AABA);
    chart.song.schema = 3;
    // Silences the drums for the first 3840 ticks, which is what makes the plan carry a rhythm
    // capture.
    chart.song.playback_instructions.push_back(
        {0, 3840, sequencer::InstructionKind::Silence, sequencer::PlaybackTarget::Drums});
    const Band drums(std::move(chart));
    GenerationOptions practice = guitar_options(style("rock"));
    practice.slow_practice = slow_practice_revision;
    const auto rhythm = drums.compose(style("rock"), practice);
    ASSERT_TRUE(rhythm.has_value()) << rhythm.error();
    EXPECT_TRUE(rhythm->rhythm_capture.has_value());
    // Slow practice alone would give sampled_seeds, as in the slow practice test above.
    EXPECT_EQ(rhythm->schema_version, plan_schema::rhythm_capture);
    expect_guitar_proved(*rhythm, drums.performed.song, "rhythm capture");

    // Without an entry for the first occurrence's section the plan keeps the global options; each
    // arrangement takes its own section's settings back.
    const Band band(test_guitar::layout_chart(shape(4, 4), Layout::AABA));
    GenerationOptions options = guitar_options(style("rock"));
    options.slow_practice = slow_practice_revision;
    GenerationOptions silent = options;
    silent.guitar.reset();
    // Section B alone has an entry, with its guitar removed. Section A has none and must fall back
    // to the global options.
    const BandSettingsMap settings = {
        {std::string(test_guitar::section_b), BandSettings{"rock", style("rock"), silent}}};
    const auto plan = band.compose(style("rock"), options, std::nullopt, settings);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    // The section stage worked without the guitar, so this also shows that the caller's options
    // were put back afterwards.
    EXPECT_EQ(plan->options, options);
    EXPECT_EQ(plan->sections.at(std::string(test_guitar::section_b)).options, silent);
    EXPECT_EQ(plan->sections.at(std::string(test_guitar::section_a)).options, options);
    // The silent section still has its entry among the captures, with no configuration in it; at()
    // would throw if the entry were missing.
    EXPECT_FALSE(plan->guitar_source->captures.at(std::string(test_guitar::section_b)).configuration);
    expect_guitar_proved(*plan, band.performed.song, "section settings");
}

// Played controls over a source whose captured gestures miss their chord-entry template are struck
// from the template on a second run; only that kind with its flag is accepted and re-composed.
TEST(BandGuitar, TheTemplateFallbackIsStoredAndOnlyItsKindVerifies) {
    auto chart = test_guitar::layout_chart(shape(4, 4), Layout::Single);
    chart.song.schema = 3;
    // Covers 3840 to 5760, the same pattern as bar to bar + bar / 2 in the property test, with a
    // bar of 3840.
    chart.song.playback_instructions.push_back(
        {3840, 5760, sequencer::InstructionKind::Shot, sequencer::PlaybackTarget::Comping});
    const Band band(std::move(chart));
    std::optional<AccompanimentPlan> fallback;
    // Searches the built-in styles with two takes each and stops at the first plan that needed the
    // fallback. No style is named, so the test can survive changes to a style as long as one
    // combination still needs it. Plans that fail or need no fallback are passed over.
    for (std::size_t s = 0; s < builtin_style_count && !fallback; ++s) {
        for (std::uint32_t take = 0; take < 2 && !fallback; ++take) {
            auto plan = band.compose(builtin(s), guitar_options(builtin(s), take));
            if (plan && plan->guitar_source->capture_kind == guitar_capture_kind::template_fallback) {
                fallback = std::move(*plan);
            }
        }
    }
    // Fails here when no combination needs the fallback, since the checks below would have nothing
    // to work on.
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(fallback->guitar_source->template_fallback, 1);
    expect_guitar_proved(*fallback, band.performed.song, "fallback");

    auto unflagged = *fallback;
    // The kind still says fallback while the flag no longer does, and the plan check refuses the
    // pair.
    unflagged.guitar_source->template_fallback = 0;
    EXPECT_EQ(text_of(validate_accompaniment_plan(unflagged)),
              "invalid generation options: captured control entries require part4 and their explicit policy");
    // Starts from the unflagged copy, so kind and flag no longer contradict each other. What fails
    // now is the composition itself: as a controlled source, the gestures must fit their
    // chord-entry template, and here they don't.
    auto controlled = unflagged;
    controlled.guitar_source->capture_kind = guitar_capture_kind::controlled;
    EXPECT_EQ(text_of(verify_captured_guitar_performance(*controlled.guitar_source, band.performed.song)),
              "guitar source composition: controlled source span lacks its complete captured chord-entry template");
}

TEST(BandGuitar, AGuitarNeedsASectionToBeCapturedFrom) {
    auto chart = test_guitar::layout_chart(shape(4, 4), Layout::Single);
    // The chart keeps its chords and loses just its sections, so the missing section is what
    // causes the refusal.
    chart.song.sections.clear();
    const Band band(std::move(chart));
    EXPECT_EQ(text_of(band.compose(style("rock"), guitar_options(style("rock")))),
              "Guitar requires an explicit reusable source section; add a section before enabling it.");
}

// The guitar beside the other captured parts: played drum controls (a rhythm capture) taken back
// under the guitar lock, and the keyboard comped after the guitar, on both section-stage roads.
TEST(BandGuitar, TheGuitarLivesBesidePlayedDrumsAndTheKeyboard) {
    // Without practice the section stage is generated directly; with practice it goes through the
    // section plan.
    for (const bool practice : {false, true}) {
        auto chart = test_guitar::layout_chart(shape(4, 4, practice ? 50.0f : 110.0f), Layout::AABA);
        chart.song.schema = 3;
        chart.song.playback_instructions.push_back(
            {0, 3840, sequencer::InstructionKind::Silence, sequencer::PlaybackTarget::Drums});
        const Band band(std::move(chart));
        GenerationOptions options = guitar_options(style("rock"));
        if (practice) options.slow_practice = slow_practice_revision;
        const auto plan = band.compose(style("rock"), options);
        ASSERT_TRUE(plan.has_value()) << practice << ": " << plan.error();
        EXPECT_TRUE(plan->rhythm_capture.has_value()) << practice;
        expect_guitar_proved(*plan, band.performed.song, "played drums");

        GenerationOptions locked = options;
        locked.locks.guitar = 1;
        // Asks for another bass take, so the second run has something to change while the locked
        // guitar must stay as it was. The previous plan holds a rhythm capture, so it is rebased
        // by prepare_plan_for_regeneration and not by stripping.
        locked.take_offsets.bass = 3;
        const auto again = band.compose(style("rock"), locked, *plan);
        ASSERT_TRUE(again.has_value()) << practice << ": " << again.error();
        EXPECT_EQ(again->guitar_source->captures, plan->guitar_source->captures) << practice;

        GenerationOptions keys = options;
        // Starts from the unlocked options and passes no previous plan, so guitar and keyboard are
        // both composed fresh.
        keys.keyboard_mode = 1;
        const auto comped = band.compose(style("rock"), keys);
        ASSERT_TRUE(comped.has_value()) << practice << ": " << comped.error();
        // The keyboard decides the schema even with played drums, which gave rhythm_capture in the
        // earlier test without a keyboard.
        EXPECT_EQ(comped->schema_version, plan_schema::keyboard) << practice;
        // Both parts must cover the same occurrences, or they would disagree about where a section
        // is played.
        EXPECT_EQ(comped->keyboard->occurrences, comped->guitar_source->occurrences) << practice;
        expect_guitar_proved(*comped, band.performed.song, "keyboard");
    }
}

}  // namespace
}  // namespace tarvel::arranger
