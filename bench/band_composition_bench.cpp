// One take of the drum product, chart text to validated plan: compose_chart_accompaniment on the
// default chart ("G | D/F# | Em C | D", 106 BPM, 4 bars) and on a 32-bar chart for every built-in
// style, drums and bass with every proof. BM_SlowPracticeTake runs the slow-practice road (the
// chart below the style's minimum), where the section plan and the section bass proof run.
// BM_ChartTakeWithGuitarAndKeys composes the same chart with the whole band: the drum take's options
// joined by the guitar of the guitar part's take and the keyboard of the keys part's take.
// BM_WorstStyle composes the 32-bar chart of each road in every style once per round and reports
// the style whose median is the slowest, so no style of a family hides behind its first one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "arranger-core/band/compose.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "player-core/chart/chord_chart.hpp"
#include "player-core/compose/chart_compose.hpp"
#include "sequencer-core/timing/compiled_performance.hpp"
#include "test-support/composer/charts.hpp"

namespace {

using namespace tarvel;
using arranger::BuiltinStyle;

BuiltinStyle style_at(benchmark::State& state) {
    return arranger::all_builtin_styles()[static_cast<std::size_t>(state.range(0))];
}

constexpr auto last_style = static_cast<int>(arranger::builtin_style_count) - 1;

player::Settings take_for(BuiltinStyle style, std::size_t bars, std::uint16_t bpm) {
    player::Settings settings = player::new_default_settings(player::drum_part_profile);
    settings.chart = arranger::test_charts::default_chart_text(bars);
    settings.bpm = bpm;
    settings.style = style;
    return settings;
}

const arranger::StyleManifest& manifest_of(BuiltinStyle style) {
    return arranger::lookup_style(arranger::global_style_registry(), arranger::builtin_style_id(style))->get();
}

// One composition from prepared inputs: nothing on success, else the refusal's text.
using Take = std::function<std::optional<std::string>()>;

Take chart_take(const player::Settings& settings) {
    return [settings]() -> std::optional<std::string> {
        auto result = player::compose_chart_accompaniment(player::drum_part_profile, settings);
        if (!result) return result.error();
        benchmark::DoNotOptimize(result);
        return std::nullopt;
    };
}

Take tempo_take(BuiltinStyle style, std::size_t bars) { return chart_take(take_for(style, bars, 106)); }

// The chart ten BPM below the style's minimum; none where that minimum is the chart floor.
std::optional<Take> slow_practice_take(BuiltinStyle style, std::size_t bars) {
    const float minimum = manifest_of(style).tempo.minimumBpm;
    if (minimum <= 40.0f) return std::nullopt;
    const auto bpm = static_cast<std::uint16_t>(std::max(40.0f, std::ceil(minimum) - 10.0f));
    return chart_take(take_for(style, bars, bpm));
}

// The drum take's options with the guitar and the keyboard of the other parts' takes.
arranger::GenerationOptions whole_band_options(const player::Settings& settings,
                                               const arranger::StyleManifest& manifest) {
    const auto options_for = [&](player::PartRole role) {
        player::PartProfile profile = player::drum_part_profile;
        profile.part = role;
        return *player::build_generation_options(profile, settings, manifest);
    };
    arranger::GenerationOptions options = options_for(player::PartRole::Drums);
    const arranger::GenerationOptions guitar = options_for(player::PartRole::Guitar);
    const arranger::GenerationOptions keys = options_for(player::PartRole::Keys);
    options.guitar = guitar.guitar;
    options.take_offsets.guitar = guitar.take_offsets.guitar;
    options.take_offsets.keyboard = keys.take_offsets.keyboard;
    options.part_controls.keyboard = keys.part_controls.keyboard;
    options.keyboard_mode = keys.keyboard_mode;
    options.keyboard_hand = keys.keyboard_hand;
    options.keyboard_flag = keys.keyboard_flag;
    return arranger::resolve_generation_options(options);
}

Take whole_band_take(BuiltinStyle style, std::size_t bars) {
    const player::Settings settings = take_for(style, bars, 106);
    const arranger::StyleManifest& manifest = manifest_of(style);
    const arranger::GenerationOptions options = whole_band_options(settings, manifest);
    const sequencer::Song song = *player::parse_chord_chart(settings.chart, settings.bpm);
    const auto sequence = sequencer::default_performance_sequence(song);
    const auto performed = *sequencer::compile_performance(song, sequence);
    return [=, &manifest]() -> std::optional<std::string> {
        auto plan = arranger::compose_band_accompaniment(song, sequence, performed, manifest, options, std::nullopt);
        if (!plan) return plan.error();
        benchmark::DoNotOptimize(plan);
        return std::nullopt;
    };
}

void run_take(benchmark::State& state, BuiltinStyle style, const std::optional<Take>& take) {
    state.SetLabel(std::string(arranger::builtin_style_id(style)));
    if (!take) {
        state.SkipWithError("style minimum at the chart floor");
        return;
    }
    for (auto _ : state) {
        if (auto refused = (*take)()) {
            state.SkipWithError(refused->c_str());
            break;
        }
    }
}

std::size_t bars_at(benchmark::State& state) { return static_cast<std::size_t>(state.range(1)); }

void BM_ChartTake(benchmark::State& state) {
    run_take(state, style_at(state), tempo_take(style_at(state), bars_at(state)));
}
BENCHMARK(BM_ChartTake)
    ->ArgsProduct({benchmark::CreateDenseRange(0, last_style, 1), {4, 32}})
    ->Unit(benchmark::kMillisecond);

void BM_SlowPracticeTake(benchmark::State& state) {
    run_take(state, style_at(state), slow_practice_take(style_at(state), bars_at(state)));
}
BENCHMARK(BM_SlowPracticeTake)
    ->ArgsProduct({benchmark::CreateDenseRange(0, last_style, 1), {4, 32}})
    ->Unit(benchmark::kMillisecond);

void BM_ChartTakeWithGuitarAndKeys(benchmark::State& state) {
    run_take(state, style_at(state), whole_band_take(style_at(state), bars_at(state)));
}
BENCHMARK(BM_ChartTakeWithGuitarAndKeys)
    ->ArgsProduct({benchmark::CreateDenseRange(0, last_style, 1), {4, 32}})
    ->Unit(benchmark::kMillisecond);

// The three roads of the 32-bar chart, in the order of the benchmarks above.
std::optional<Take> road_take(int road, BuiltinStyle style) {
    constexpr std::size_t bars = 32;
    if (road == 0) return tempo_take(style, bars);
    if (road == 1) return slow_practice_take(style, bars);
    return whole_band_take(style, bars);
}

// Each iteration composes every style once on one road; the label names the style with the
// slowest median take and the counters give that median and the style's index.
void BM_WorstStyle(benchmark::State& state) {
    struct Timed {
        BuiltinStyle style;
        Take take;
        std::vector<double> milliseconds;
    };
    std::vector<Timed> styles;
    for (BuiltinStyle style : arranger::all_builtin_styles()) {
        if (auto take = road_take(static_cast<int>(state.range(0)), style)) {
            styles.push_back({style, std::move(*take), {}});
        }
    }
    for (auto _ : state) {
        for (Timed& timed : styles) {
            const auto begin = std::chrono::steady_clock::now();
            if (auto refused = timed.take()) {
                state.SkipWithError(refused->c_str());
                return;
            }
            const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - begin;
            timed.milliseconds.push_back(spent.count());
        }
    }
    const auto median = [](std::vector<double> values) {
        std::ranges::nth_element(values, values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2));
        return values[values.size() / 2];
    };
    const Timed* worst = nullptr;
    double worst_median = 0.0;
    for (const Timed& timed : styles) {
        const double m = median(timed.milliseconds);
        if (worst == nullptr || m > worst_median) {
            worst = &timed;
            worst_median = m;
        }
    }
    if (worst == nullptr) return;
    state.SetLabel(std::string(arranger::builtin_style_id(worst->style)));
    state.counters["worst_median_ms"] = worst_median;
    state.counters["worst_style"] = static_cast<double>(worst->style);
}
BENCHMARK(BM_WorstStyle)->DenseRange(0, 2, 1)->ArgNames({"road"})->Unit(benchmark::kMillisecond);

}  // namespace
