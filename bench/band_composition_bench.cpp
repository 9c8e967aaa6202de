// One take of the drum product, chart text to validated plan: compose_chart_accompaniment on the
// default chart ("G | D/F# | Em C | D", 106 BPM, 4 bars) and on a 32-bar chart for one style of each
// family, drums and bass with every proof. BM_SlowPracticeTake runs the slow-practice road (the
// chart below the style's minimum), where the section plan and the section bass proof run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "player-core/chart/compose/chart_compose.hpp"
#include "test-support/composer/charts.hpp"

namespace {

using namespace tarvel;
using arranger::BuiltinStyle;

std::vector<BuiltinStyle> one_style_per_family() {
    std::vector<BuiltinStyle> styles;
    for (std::uint8_t family = 0; family < 10; ++family) {
        for (BuiltinStyle style : arranger::all_builtin_styles()) {
            if (static_cast<std::uint8_t>(arranger::builtin_style_family(style)) == family) {
                styles.push_back(style);
                break;
            }
        }
    }
    return styles;
}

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

void run_takes(benchmark::State& state, const player::Settings& settings) {
    state.SetLabel(std::string(arranger::builtin_style_id(*settings.style)));
    for (auto _ : state) {
        auto result = player::compose_chart_accompaniment(player::drum_part_profile, settings);
        if (!result) {
            state.SkipWithError(result.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}

void BM_ChartTake(benchmark::State& state) {
    const auto style = one_style_per_family()[static_cast<std::size_t>(state.range(0))];
    run_takes(state, take_for(style, static_cast<std::size_t>(state.range(1)), 106));
}
BENCHMARK(BM_ChartTake)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {4, 32}})
    ->Unit(benchmark::kMillisecond);

void BM_SlowPracticeTake(benchmark::State& state) {
    const auto style = one_style_per_family()[static_cast<std::size_t>(state.range(0))];
    const float minimum = manifest_of(style).tempo.minimumBpm;
    if (minimum <= 40.0f) {
        state.SkipWithError("style minimum at the chart floor");
        return;
    }
    const auto bpm = static_cast<std::uint16_t>(std::max(40.0f, std::ceil(minimum) - 10.0f));
    run_takes(state, take_for(style, static_cast<std::size_t>(state.range(1)), bpm));
}
BENCHMARK(BM_SlowPracticeTake)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {4, 32}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
