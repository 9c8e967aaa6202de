// One take of the drum product, chart text to validated plan: compose_chart_accompaniment on the
// default chart ("G | D/F# | Em C | D", 106 BPM, 4 bars) and on a 32-bar chart for one style of each
// family, drums and bass with every proof. BM_SlowPracticeTake runs the slow-practice road (the
// chart below the style's minimum), where the section plan and the section bass proof run.
// BM_ChartTakeWithGuitarAndKeys composes the same chart with the whole band: the drum take's options
// joined by the guitar of the guitar part's take and the keyboard of the keys part's take.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "arranger-core/band/compose.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "player-core/chart/compose/chart_compose.hpp"
#include "player-core/chart/grid/chord_chart.hpp"
#include "sequencer-core/timing/compiled_performance.hpp"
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

void BM_ChartTakeWithGuitarAndKeys(benchmark::State& state) {
    const auto style = one_style_per_family()[static_cast<std::size_t>(state.range(0))];
    const player::Settings settings = take_for(style, static_cast<std::size_t>(state.range(1)), 106);
    const arranger::StyleManifest& manifest = manifest_of(style);
    const arranger::GenerationOptions options = whole_band_options(settings, manifest);
    const sequencer::Song song = *player::parse_chord_chart(settings.chart, settings.bpm);
    const auto sequence = sequencer::default_performance_sequence(song);
    const auto performed = *sequencer::compile_performance(song, sequence);
    state.SetLabel(std::string(arranger::builtin_style_id(style)));
    for (auto _ : state) {
        auto plan = arranger::compose_band_accompaniment(song, sequence, performed, manifest, options,
                                                         std::nullopt);
        if (!plan) {
            state.SkipWithError(plan.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_ChartTakeWithGuitarAndKeys)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {4, 32}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
