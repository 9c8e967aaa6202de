// Chart source capture and the proof of a plan's chart clock: membership, budgets, admitted bars,
// and occurrences that play their source's meter, grouping and phase over the whole performance.

#include "arranger-core/plan/chart/plan.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::MeterPoint;

// The tick length of a bar is taken from the shared plan builders, so the addresses below follow
// the plans those builders make.
constexpr std::uint64_t bar = test_plans::bar;

// Success becomes the empty string, so one comparison covers both outcomes: expecting "" means the
// plan must be accepted, and any other text must match the whole formatted error.
std::string text_of(const std::expected<void, GenerationError>& result) {
    return result ? std::string() : format_generation_error(result.error());
}

// Sections A and B of two 4/4 bars each, played once each, captured at their written addresses
// under the even-eighths chart pulse.
AccompanimentPlan chart_plan() {
    AccompanimentPlan plan = test_plans::sectioned_plan({{"A", 2}, {"B", 2}});
    plan.schema_version = plan_schema::chart_clock;
    plan.options.chart_meter = ChartMeterInterpretation{};
    ChartClockCapture capture;
    // The pulse is set on each arrangement as well as on the plan, because the proof compares a
    // source with its arrangement's settings and the plan's pulse with its first source.
    for (auto& [key, arrangement] : plan.sections) {
        arrangement.options.chart_meter = ChartMeterInterpretation{};
    }
    // The sources lie end to end in one address space, A from 0 to two bars and B from two to
    // four. Their point lists are empty, so the trailing 4/4 holds for the whole range.
    capture.sources.emplace("A", CapturedChartSource{{}, 1, 0, 0, 2 * bar, 4, 4});
    capture.sources.emplace("B", CapturedChartSource{{}, 1, 0, 2 * bar, 4 * bar, 4, 4});
    plan.chart_clock = std::move(capture);
    return plan;
}

TEST(CaptureChartSource, PlacesTheSourceAtItsAddress) {
    sequencer::Song song;
    song.length_ticks = 8 * bar;
    // The address is not zero, so a capture that ignored it would fail both the start and the end
    // check.
    auto first = capture_chart_source(song, 3840, 1, 0);
    ASSERT_TRUE(first) << format_generation_error(first.error());
    EXPECT_EQ(first->source_start, 3840u);
    EXPECT_EQ(first->source_end, 3840u + 8 * bar);
    auto second = capture_chart_source(song, first->source_end, 1, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->source_start, first->source_end);

    // Only 10 ticks remain above this address, so adding the song's eight bars would wrap past 64
    // bits. The capture must refuse it instead of returning an end below its start.
    auto overflow = capture_chart_source(song, std::numeric_limits<std::uint64_t>::max() - 10, 1, 0);
    ASSERT_FALSE(overflow);
    EXPECT_EQ(format_generation_error(overflow.error()), "invalid generation options: chart source address overflow");
}

TEST(PlanChartMeterCapture, ProvesMembershipCoverageAndPhase) {
    struct Case {
        const char* name;
        std::function<void(AccompanimentPlan&)> change;
        std::string expected;
    };
    // The first case changes nothing and must pass, which shows that the refusals further down
    // come from their own change and not from the base plan.
    const Case cases[] = {
        {"a captured chart plan", [](AccompanimentPlan&) {}, ""},
        {"a plain plan pulse", [](AccompanimentPlan& p) { p.options.chart_meter.reset(); },
         "invalid generation options: chart meter capture requires schema 6 and exact source membership"},
        {"a source key that is no arrangement",
         [](AccompanimentPlan& p) {
             // Re-keying the extracted map node leaves the source itself and the count of two
             // untouched, so only a comparison of the keys can notice the difference.
             auto node = p.chart_clock->sources.extract("B");
             node.key() = "C";
             p.chart_clock->sources.insert(std::move(node));
         },
         "invalid generation options: chart meter capture requires schema 6 and exact source membership"},
        {"a gap of one tick between occurrences",
         [](AccompanimentPlan& p) {
             // Both starts move by the same tick, so the occurrence's performance and source
             // positions stay in step and the hole after the first occurrence is what gets
             // reported.
             p.occurrences[1].performance_start += 1;
             p.occurrences[1].source_start += 1;
         },
         "invalid generation options: captured chart occurrences must cover one contiguous performance"},
        {"a performance that stops one bar short of the timeline", [](AccompanimentPlan& p) { p.length_ticks += bar; },
         "invalid generation options: captured chart occurrences do not cover the whole performance"},
        {"an occurrence reaching past its source",
         [](AccompanimentPlan& p) { p.chart_clock->sources.at("B").source_end -= 960; },
         "invalid generation options: chart occurrence is outside its canonical source"},
        {"a source policy that differs from its arrangement",
         [](AccompanimentPlan& p) { p.chart_clock->sources.at("B").pulse_policy = 1; },
         "invalid generation options: captured chart policy differs from its source settings"},
        {"a first source under another pulse than the plan's",
         [](AccompanimentPlan& p) { p.sections.at("A").options.chart_meter->pulse = sequencer::SwingFeel::Triplet; },
         "invalid generation options: chart plan's primary pulse differs from its first source"},
        {"a performed meter change the source does not have",
         [](AccompanimentPlan& p) {
             // The point falls three bars in, on the second bar of B, and turns it to 3/4 while
             // the captured source stays in 4/4 there.
             p.chart_clock->meter_points = {MeterPoint{{}, 2 * bar + bar, 0, 3, 4}};
         },
         "invalid generation options: performed chart meter, grouping or phase differs from its source"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh plan, so no change leaks into the next one. The capture is passed
        // from inside that same plan, so edits to either reach the proof.
        AccompanimentPlan plan = chart_plan();
        c.change(plan);
        EXPECT_EQ(text_of(plan_chart_meter_capture(*plan.chart_clock, plan)), c.expected) << c.name;
    }
}

TEST(PlanChartMeterCapture, AChangedSevenEightGroupingIsRefused) {
    // One section of two 7/8 bars grouped 3+4 in the source, replayed grouped 4+3.
    constexpr std::uint64_t seven_eight = 3360;
    AccompanimentPlan plan = chart_plan();
    // Section and source are erased together, since the proof wants the same keys on both sides.
    plan.sections.erase("B");
    plan.chart_clock->sources.erase("B");
    // The single occurrence plays ticks 0 to 6720 (2 * 3360) of its source at the same ticks of
    // the performance.
    plan.occurrences = {SectionOccurrence{"A-1", "A", 0, 2 * seven_eight, 0, 2 * seven_eight, 0}};
    plan.length_ticks = 2 * seven_eight;
    plan.bass = {test_plans::bass_note(0, 480)};
    plan.drums = {test_plans::drum_hit(0, DrumKind::Kick)};
    plan.numerator = 7;
    plan.denominator = 8;
    plan.chart_clock->sources.at("A") =
        CapturedChartSource{{MeterPoint{{3, 4}, 0, 0, 7, 8}}, 1, 0, 0, 2 * seven_eight, 7, 8};
    plan.chart_clock->meter_points = {MeterPoint{{3, 4}, 0, 0, 7, 8}};
    // Acceptance with matching 3+4 groups comes first, so the refusal after it can only be due to
    // the grouping: tick, numerator and denominator stay the same.
    EXPECT_EQ(text_of(plan_chart_meter_capture(*plan.chart_clock, plan)), "");
    plan.chart_clock->meter_points = {MeterPoint{{4, 3}, 0, 0, 7, 8}};
    EXPECT_EQ(text_of(plan_chart_meter_capture(*plan.chart_clock, plan)),
              "invalid generation options: performed chart meter, grouping or phase differs from its source");
}

TEST(PlanChartMeterCapture, WithoutOccurrencesThePlanClockIsAdmittedBarByBar) {
    AccompanimentPlan plan = test_plans::plain_plan();
    plan.schema_version = plan_schema::chart_clock;
    plan.options.chart_meter = ChartMeterInterpretation{};
    // The capture is empty, with neither sources nor meter points, which is accepted here because
    // the plain plan has no section occurrences to match.
    plan.chart_clock = ChartClockCapture{};
    EXPECT_EQ(text_of(plan_chart_meter_capture(*plan.chart_clock, plan)), "");
    EXPECT_EQ(text_of(check_chart_pulse_settings(plan)), "");
    // An unknown revision must fail even without sources. Only the error's prefix is compared, so
    // the wording of the reason may change freely.
    plan.options.chart_meter->revision = 2;
    EXPECT_TRUE(text_of(plan_chart_meter_capture(*plan.chart_clock, plan)).starts_with("invalid generation options: "));
}

TEST(SumChartMapPoints, StopsAtThePointBudget) {
    std::map<std::string, CapturedChartSource> sources;
    sources["A"].meter_points.resize(1);
    // The budget is inclusive: 65535 plus the one point of A gives 65536 and passes, while
    // starting from 65536 gives 65537 and is refused.
    EXPECT_EQ(sum_chart_map_points(sources, 65535).value(), 65536u);
    auto over = sum_chart_map_points(sources, 65536);
    ASSERT_FALSE(over);
    EXPECT_EQ(format_generation_error(over.error()),
              "invalid generation options: captured chart maps exceed the point budget");
}

TEST(CheckChartPulseSettings, APulseNeedsAClockCapture) {
    AccompanimentPlan plan = test_plans::sectioned_plan({{"A", 2}});
    EXPECT_EQ(text_of(check_chart_pulse_settings(plan)), "");
    // One arrangement asking for a pulse is enough to be refused, although the plan's own options
    // ask for none.
    plan.sections.at("A").options.chart_meter = ChartMeterInterpretation{};
    EXPECT_EQ(text_of(check_chart_pulse_settings(plan)),
              "invalid generation options: chart pulse settings require an explicit schema 6 clock capture");
}

}  // namespace
}  // namespace tarvel::arranger
