// The session worker's preparations on 32-bar charts: a whole preparation per scene, part scoring
// per part on one plan, and a fifth region appended to a cached base with four regions against the
// same settings prepared from an empty cache. A region composes a whole take, so against one new
// whole take it costs about the same.

#include <benchmark/benchmark.h>

#include "player-core/parts/region/score_preparation.hpp"
#include "player-core/parts/scoring/part_score.hpp"
#include "player-core/session/worker/product_services.hpp"

namespace tarvel::player {
namespace {

constexpr std::uint64_t chart_bars = 32;
constexpr PartProfile profile = drum_part_profile;

// The default chart repeated to 32 bars.
Settings scene_settings(std::uint8_t scene) {
    Settings settings = new_default_settings(profile);
    std::string chart(profile.default_chart);
    for (std::uint64_t bars = 4; bars < chart_bars; bars += 4) chart += " | " + std::string(profile.default_chart);
    settings.chart = chart;
    settings.scene = scene;
    return settings;
}

Settings with_regions(std::size_t count) {
    Settings settings = scene_settings(0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto first = static_cast<std::uint16_t>(i * 16);
        settings.variations.push_back({{first, static_cast<std::uint16_t>(first + 16)}, static_cast<std::uint32_t>(i + 1)});
    }
    return settings;
}

void BM_PrepareScore(benchmark::State& state) {
    const ChartComposer composer = chart_composer();
    const Settings settings = scene_settings(static_cast<std::uint8_t>(state.range(0)));
    for (auto _ : state) {
        ScoreCache cache;
        auto score = prepare_score(profile, settings, cache, composer);
        if (!score) state.SkipWithError(score.error().c_str());
        benchmark::DoNotOptimize(score);
    }
}
BENCHMARK(BM_PrepareScore)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_BuildPartScore(benchmark::State& state) {
    const auto composed = chart_composer()(profile, scene_settings(0));
    if (!composed) {
        state.SkipWithError(composed.error().c_str());
        return;
    }
    const auto part = static_cast<std::uint8_t>(state.range(0));
    state.SetLabel(part == 1 ? "bass" : "drums");
    for (auto _ : state) {
        auto score = build_part_score(&composed->song, composed->plan, part, true);
        if (!score) state.SkipWithError(score.error().c_str());
        benchmark::DoNotOptimize(score);
    }
}
BENCHMARK(BM_BuildPartScore)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A fifth 4-bar region (16 beats) on top of a cache holding the base and four regions.
void BM_FifthRegionWarm(benchmark::State& state) {
    const ChartComposer composer = chart_composer();
    ScoreCache warm;
    if (!prepare_score(profile, with_regions(4), warm, composer)) {
        state.SkipWithError("base preparation failed");
        return;
    }
    const Settings five = with_regions(5);
    for (auto _ : state) {
        ScoreCache cache = warm;
        auto score = prepare_score(profile, five, cache, composer);
        benchmark::DoNotOptimize(score);
    }
}
BENCHMARK(BM_FifthRegionWarm)->Unit(benchmark::kMillisecond);

void BM_FifthRegionCold(benchmark::State& state) {
    const ChartComposer composer = chart_composer();
    const Settings five = with_regions(5);
    for (auto _ : state) {
        ScoreCache cache;
        auto score = prepare_score(profile, five, cache, composer);
        benchmark::DoNotOptimize(score);
    }
}
BENCHMARK(BM_FifthRegionCold)->Unit(benchmark::kMillisecond);

// One whole new take of the chart: what a region costs, since a region composes a whole take.
void BM_WholeNewTake(benchmark::State& state) {
    const ChartComposer composer = chart_composer();
    Settings settings = scene_settings(0);
    settings.take = 9;
    for (auto _ : state) {
        ScoreCache cache;
        auto score = prepare_score(profile, settings, cache, composer);
        benchmark::DoNotOptimize(score);
    }
}
BENCHMARK(BM_WholeNewTake)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvel::player
