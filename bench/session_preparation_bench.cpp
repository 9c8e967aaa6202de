// The session worker's preparations on 32-bar charts: a whole preparation per scene, part scoring
// per part on one plan, and the region requests on a warm cache (a fifth region appended, the last
// of four regions re-taken, settings prepared before asked for again) beside what they cannot avoid:
// the composition of the region's other take, and one whole new take from an empty cache.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <initializer_list>

#include "player-core/parts/region/score_preparation.hpp"
#include "player-core/parts/scoring/part_score.hpp"
#include "player-core/session/product_services.hpp"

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
        settings.variations.push_back(
            {{first, static_cast<std::uint16_t>(first + 16)}, static_cast<std::uint32_t>(i + 1)});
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

// Prepares `asked` from a copy of a cache warmed by preparing `before` in order.
void prepare_on_warm_cache(benchmark::State& state, std::initializer_list<Settings> before, const Settings& asked) {
    const ChartComposer composer = chart_composer();
    ScoreCache warm;
    for (const Settings& settings : before) {
        if (!prepare_score(profile, settings, warm, composer)) {
            state.SkipWithError("warming the cache failed");
            return;
        }
    }
    for (auto _ : state) {
        ScoreCache cache = warm;
        auto score = prepare_score(profile, asked, cache, composer);
        benchmark::DoNotOptimize(score);
    }
}

// A fifth 4-bar region (16 beats) on top of a cache holding the base and four regions.
void BM_FifthRegionWarm(benchmark::State& state) { prepare_on_warm_cache(state, {with_regions(4)}, with_regions(5)); }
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

// The one composition a region request must make: its other take, composed and scored whole.
void BM_ComposeRegionTake(benchmark::State& state) {
    const ChartComposer composer = chart_composer();
    const Settings key = composition_key(with_regions(4));
    for (auto _ : state) {
        auto take = compose_take(key, profile, 5, composer);
        if (!take) {
            state.SkipWithError(take.error().c_str());
            return;
        }
        // What one kept take holds: the cache keeps up to composed_take_capacity of them.
        state.counters["events"] = static_cast<double>(take->events.size());
        state.counters["timeline"] = static_cast<double>(take->timeline.size());
        benchmark::DoNotOptimize(take);
    }
}
BENCHMARK(BM_ComposeRegionTake)->Unit(benchmark::kMillisecond);

// The last of four regions asked for again, as the player's region re-take does: a new take for the
// same beats replaces it.
Settings with_last_region_retaken() {
    Settings settings = with_regions(4);
    if (!apply_take_request(settings, settings.variations.back().beats)) std::abort();
    return settings;
}

void BM_RegionRetakeWarm(benchmark::State& state) {
    prepare_on_warm_cache(state, {with_regions(4)}, with_last_region_retaken());
}
BENCHMARK(BM_RegionRetakeWarm)->Unit(benchmark::kMillisecond);

// Settings with four regions asked for again after their last region was re-taken (an undo, or the
// other take slot): every take they need was composed before.
void BM_RepeatedRegionRequest(benchmark::State& state) {
    prepare_on_warm_cache(state, {with_regions(4), with_last_region_retaken()}, with_regions(4));
}
BENCHMARK(BM_RepeatedRegionRequest)->Unit(benchmark::kMillisecond);

// One whole new take of the chart from an empty cache.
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
