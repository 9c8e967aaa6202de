// The drum part of a chart from scratch (groove, variation, fills, humanising, clean-up and
// recovery thinning) for one built-in style of every style family and for one style of the
// engine path, on a 32-bar chart and on the 4096-bar limit. Reports the time per bar and the hits.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arranger-core/generate/catalog_composition/drum_generation.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/charts.hpp"

namespace {

using namespace tarvel::arranger;

void generate_drums(benchmark::State& state, const StyleManifest& manifest) {
    const auto bars = static_cast<std::uint64_t>(state.range(0));
    test_charts::ChartShape shape;
    shape.bars = bars;
    shape.sections = bars >= 32 ? 4 : 1;
    shape.tempo = test_charts::fitted_tempo(manifest, 120.0f);
    const auto song = test_charts::chart_song(shape);
    const auto chords = test_charts::all_chord_indices(song);
    const auto options = test_charts::default_drum_options();
    const float ceiling = test_charts::planning_tempo(manifest);
    std::size_t hits = 0;
    for (auto _ : state) {
        auto part = generate_section_drums(song, manifest.engine, options, chords, ceiling);
        if (!part) {
            state.SkipWithError(format_generation_error(part.error()).c_str());
            return;
        }
        hits = part->size();
        benchmark::DoNotOptimize(part);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["time_per_bar"] =
        benchmark::Counter(static_cast<double>(bars) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The first built-in style of each family, in family order.
std::vector<BuiltinStyle> one_style_per_family() {
    std::vector<BuiltinStyle> styles;
    std::vector<StyleFamily> seen;
    for (BuiltinStyle style : all_builtin_styles()) {
        const StyleFamily family = builtin_style_family(style);
        if (std::ranges::find(seen, family) != seen.end()) continue;
        seen.push_back(family);
        styles.push_back(style);
    }
    return styles;
}

const int registered = [] {
    for (BuiltinStyle style : one_style_per_family()) {
        const StyleManifest& manifest = builtin_style_manifests()[static_cast<std::size_t>(style)];
        benchmark::RegisterBenchmark(("BM_GenerateDrums/" + manifest.id.text).c_str(),
                                     [&manifest](benchmark::State& state) { generate_drums(state, manifest); })
            ->Arg(32)
            ->Arg(4096)
            ->Unit(benchmark::kMillisecond);
    }
    // An engine-path style: groove clocking, the phrase motif and the fills.
    const StyleManifest& engine_style = compatibility_style_manifests()[0];
    benchmark::RegisterBenchmark(("BM_GenerateDrums/engine/" + engine_style.id.text).c_str(),
                                 [&engine_style](benchmark::State& state) { generate_drums(state, engine_style); })
        ->Arg(32)
        ->Arg(4096)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
