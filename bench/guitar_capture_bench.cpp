// The band guitar: compose_band_accompaniment with the guitar on a 32-bar chart played A A B A
// (sections of 8 bars) for one style of each family, and its three stages timed apart: the source
// capture, the finish (assembly, settings and the plan check) and the re-composition that proves a
// stored part against its sources. At capacity: 512 occurrences re-proved, and the captured checks
// over 65,536 captured notes. Counters: seconds per bar ("s_per_bar") and notes verified per second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "arranger-core/band/compose.hpp"
#include "arranger-core/guitar/guitar_finish.hpp"
#include "arranger-core/guitar/source_capture.hpp"
#include "arranger-core/plan/guitar_capture/captured_guitar_checks.hpp"
#include "arranger-core/plan/guitar_capture/captured_performance.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "test-support/composer/guitar_band.hpp"
#include "test-support/composer_plans/captured_guitar.hpp"

namespace {

using namespace tarvel;
using namespace tarvel::arranger;

constexpr std::uint64_t section_bars = 8;
constexpr double chart_bars = 4 * section_bars;  // A A B A

BuiltinStyle family_style(std::int64_t family) {
    for (BuiltinStyle style : all_builtin_styles()) {
        if (static_cast<std::int64_t>(builtin_style_family(style)) == family) return style;
    }
    return BuiltinStyle{};
}

const StyleManifest& manifest_of(BuiltinStyle style) {
    return lookup_style(global_style_registry(), builtin_style_id(style))->get();
}

// One style's chart, its performance and the guitar options of its first take.
struct GuitarChart {
    test_guitar::LayoutChart chart;
    sequencer::PerformedSong performed;
    const StyleManifest* manifest = nullptr;
    GenerationOptions options;

    GuitarChart(BuiltinStyle style, std::uint64_t bars, test_guitar::Layout layout) : manifest(&manifest_of(style)) {
        test_charts::ChartShape shape;
        shape.bars = bars;
        shape.tempo = 110.0f;
        chart = test_guitar::layout_chart(shape, layout);
        performed = *sequencer::compile_performance(chart.song, chart.sequence);
        options = *test_guitar::guitar_role_options(*manifest);
    }

    BandSettings global() const { return {manifest->id.text, *manifest, options}; }

    std::expected<AccompanimentPlan, std::string> compose(const GenerationOptions& with) const {
        return compose_band_accompaniment(chart.song, chart.sequence, performed, *manifest, with, std::nullopt);
    }
};

void per_bar(benchmark::State& state, BuiltinStyle style) {
    state.SetLabel(std::string(builtin_style_id(style)));
    state.counters["s_per_bar"] =
        benchmark::Counter(chart_bars, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs one stage per iteration; its first refusal ends the benchmark with the text.
template <typename Stage>
void time_stage(benchmark::State& state, Stage&& stage) {
    for (auto _ : state) {
        auto result = stage();
        if (!result) {
            state.SkipWithError(result.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}

void BM_BandWithGuitar(benchmark::State& state) {
    const BuiltinStyle style = family_style(state.range(0));
    const GuitarChart chart(style, section_bars, test_guitar::Layout::AABA);
    time_stage(state, [&] { return chart.compose(chart.options); });
    per_bar(state, style);
}
BENCHMARK(BM_BandWithGuitar)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

void BM_GuitarCapture(benchmark::State& state) {
    const BuiltinStyle style = family_style(state.range(0));
    const GuitarChart chart(style, section_bars, test_guitar::Layout::AABA);
    time_stage(state, [&] {
        return capture_guitar_source(chart.chart.song, chart.performed, chart.global(), {},
                                     PlayedGuitarControls::Absent, std::nullopt);
    });
    per_bar(state, style);
}
BENCHMARK(BM_GuitarCapture)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

void BM_GuitarFinish(benchmark::State& state) {
    const BuiltinStyle style = family_style(state.range(0));
    const GuitarChart chart(style, section_bars, test_guitar::Layout::AABA);
    GenerationOptions without = chart.options;
    without.guitar.reset();
    const auto stage = chart.compose(without);
    const auto captured = capture_guitar_source(chart.chart.song, chart.performed, chart.global(), {},
                                                PlayedGuitarControls::Absent, std::nullopt);
    if (!stage || !captured) {
        state.SkipWithError("setup failed");
        return;
    }
    time_stage(state, [&] {
        return finish_guitar_part(chart.performed, chart.global(), {}, PlayedGuitarControls::Absent, *captured,
                                  std::nullopt, *stage);
    });
    per_bar(state, style);
}
BENCHMARK(BM_GuitarFinish)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

void verify_stored(benchmark::State& state, const CapturedGuitarSource& source, const sequencer::Song& song) {
    time_stage(state, [&] { return verify_captured_guitar_performance(source, song); });
    state.counters["notes_verified_per_s"] = benchmark::Counter(static_cast<double>(source.performance.notes.size()),
                                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CapturedVerification(benchmark::State& state) {
    const BuiltinStyle style = family_style(state.range(0));
    const GuitarChart chart(style, section_bars, test_guitar::Layout::AABA);
    const auto plan = chart.compose(chart.options);
    if (!plan) {
        state.SkipWithError(plan.error().c_str());
        return;
    }
    verify_stored(state, *plan->guitar_source, chart.performed.song);
    per_bar(state, style);
}
BENCHMARK(BM_CapturedVerification)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

// 512 one-bar occurrences (A B played 256 times) re-proved against their two sources.
void BM_VerificationAt512Occurrences(benchmark::State& state) {
    GuitarChart chart(BuiltinStyle{}, 1, test_guitar::Layout::AABA);
    chart.chart.sequence.steps.clear();
    for (int step = 0; step < 128; ++step) {
        const auto section = step % 2 == 0 ? test_guitar::section_a : test_guitar::section_b;
        chart.chart.sequence.steps.push_back({fmt::format("step-{}", step), std::string(section), 4});
    }
    chart.performed = *sequencer::compile_performance(chart.chart.song, chart.chart.sequence);
    const auto plan = chart.compose(chart.options);
    if (!plan) {
        state.SkipWithError(plan.error().c_str());
        return;
    }
    state.SetLabel(fmt::format("{} occurrences", plan->guitar_source->occurrences.size()));
    verify_stored(state, *plan->guitar_source, chart.performed.song);
}
BENCHMARK(BM_VerificationAt512Occurrences)->Unit(benchmark::kMillisecond);

// The captured checks over 65,536 captured notes: real parts of two lengths whose note counts share
// no factor, repeated under their own keys to meet the budget exactly.
void BM_CapturedChecksAtTheNoteBudget(benchmark::State& state) {
    const auto captured = test_plans::captured_source_with_notes(max_captured_guitar_notes);
    if (!captured) {
        state.SkipWithError("no coprime parts");
        return;
    }
    const CapturedGuitarSource& source = *captured;
    time_stage(state, [&] { return validate_captured_guitar_source(source); });
    state.SetLabel(fmt::format("{} captures", source.captures.size()));
    state.counters["notes_verified_per_s"] = benchmark::Counter(static_cast<double>(max_captured_guitar_notes),
                                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CapturedChecksAtTheNoteBudget)->Unit(benchmark::kMillisecond);

}  // namespace
