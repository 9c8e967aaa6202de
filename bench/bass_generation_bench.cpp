// The bass part of a 32-bar and a 4096-bar chart (the song limit of catalog composition) along each
// road a bass line can take: the catalog bass of a built-in style (a pattern style and a walking
// style, each through the whole bass score), the reachability admission of a catalog line, the
// engine bass of a compatibility style (line sections and walking) and the walking generator on its
// own. Reports the time per bar. The walking roads also run a 64-bar chart, the longest that stays
// under two minutes at their tempo.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "arranger-core/generate/bassline/jazz/walking_bass.hpp"
#include "arranger-core/generate/catalog_reachability/catalog_reachability.hpp"
#include "arranger-core/generate/engine/catalog_bass.hpp"
#include "arranger-core/generate/engine/engine_bass.hpp"
#include "arranger-core/strum/generation_style.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/charts.hpp"

namespace {

using namespace tarvel;
using namespace tarvel::arranger;

constexpr std::int64_t short_chart = 32;
constexpr std::int64_t long_chart = 4096;

sequencer::Song chart_of(std::int64_t bars, float tempo) {
    return test_charts::chart_song(test_charts::ChartShape{
        .tempo = tempo, .bars = static_cast<std::uint64_t>(bars), .chords_per_bar = 2, .sections = 8});
}

GenerationStyle builtin(BuiltinStyle style) {
    const StyleManifest manifest = builtin_style_manifest(style);
    return assemble_generation_style(manifest.id, manifest);
}

// The first compatibility style that plays the engine's walking program (or does not).
GenerationStyle compatibility(bool walking) {
    for (const StyleManifest& manifest : compatibility_style_manifests()) {
        if ((manifest.engine.styleCodeA == 7) == walking) {
            return assemble_generation_style(manifest.id, manifest);
        }
    }
    throw std::runtime_error("no compatibility style of that bass program");
}

void report_bars(benchmark::State& state, std::int64_t bars, std::size_t notes) {
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["time_per_bar"] =
        benchmark::Counter(static_cast<double>(bars) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole bass score (composition, placement, playability) of `style` on the chart.
void bass_score(benchmark::State& state, const GenerationStyle& style) {
    const std::int64_t bars = state.range(0);
    const auto song = chart_of(bars, style.manifest.tempo.preferredBpm);
    const auto options = test_charts::bass_options();
    const float ceiling = std::min(style.manifest.tempo.maximumBpm, 320.0f);
    std::size_t notes = 0;
    for (auto _ : state) {
        auto events = compose_bass_score(song, song.chords, style, options, ceiling);
        if (!events) {
            state.SkipWithError(format_generation_error(events.error()).c_str());
            return;
        }
        notes = events->size();
        benchmark::DoNotOptimize(events->data());
    }
    report_bars(state, bars, notes);
}

void BM_CatalogBassScore_Pop(benchmark::State& state) { bass_score(state, builtin(BuiltinStyle::ModernPop)); }
void BM_CatalogBassScore_Walking(benchmark::State& state) { bass_score(state, builtin(BuiltinStyle::Swing)); }
void BM_EngineBassScore_LineSections(benchmark::State& state) { bass_score(state, compatibility(false)); }
void BM_EngineBassScore_Walking(benchmark::State& state) { bass_score(state, compatibility(true)); }

// The catalog composition alone, without the placement and playability passes.
void BM_ComposeCatalogBass_Pop(benchmark::State& state) {
    const std::int64_t bars = state.range(0);
    const GenerationStyle style = builtin(BuiltinStyle::ModernPop);
    const auto song = chart_of(bars, style.manifest.tempo.preferredBpm);
    const auto options = test_charts::bass_options();
    const auto grid = small_meter_bass_clock(song);
    std::size_t notes = 0;
    for (auto _ : state) {
        auto events = compose_catalog_bass(song, style.engine, options, *grid);
        notes = events->size();
        benchmark::DoNotOptimize(events->data());
    }
    report_bars(state, bars, notes);
}

// Admission of a pop line against its maximum-tempo reference. The fretboard solver takes at most
// 16384 notes, so the long chart here is the longest pop chart within that bound.
void BM_CatalogReachability_Pop(benchmark::State& state) {
    const std::int64_t bars = state.range(0);
    const GenerationStyle style = builtin(BuiltinStyle::ModernPop);
    const auto song = chart_of(bars, style.manifest.tempo.preferredBpm);
    const auto options = test_charts::bass_options();
    const float ceiling = std::min(style.manifest.tempo.maximumBpm, 320.0f);
    auto fastest = song;
    fastest.tempo = ceiling;
    const auto line = compose_bass_score(song, song.chords, style, options, ceiling);
    const auto reference = compose_bass_score(fastest, song.chords, style, options, ceiling);
    if (!line || !reference) {
        state.SkipWithError("the pop line did not compose");
        return;
    }
    for (auto _ : state) {
        auto events = *line;
        auto admitted =
            admit_catalog_bass(song, BassTechnique::Finger, events, *reference, ceiling, fixed_bass_hand_profile());
        if (!admitted) {
            state.SkipWithError(to_string(admitted.error()).c_str());
            return;
        }
        benchmark::DoNotOptimize(events.data());
    }
    report_bars(state, bars, line->size());
}

// The walking generator over the chart's chords, one segment per chord.
void BM_WalkBassLine(benchmark::State& state) {
    const std::int64_t bars = state.range(0);
    const GenerationStyle style = compatibility(true);
    const auto song = chart_of(bars, style.manifest.tempo.preferredBpm);
    const auto options = test_charts::bass_options();
    const BassProfile profile = build_bass_profile(song, style.engine, options.bass_pattern_level);
    const auto seconds = [&](std::uint64_t tick) {
        return static_cast<float>(tick) / static_cast<float>(song.ticks_per_quarter) * 60.0f / song.tempo;
    };
    std::vector<ChordSegment> segments;
    for (const auto& chord : song.chords) {
        segments.push_back(ChordSegment{.label = chord.symbol,
                                        .start = seconds(chord.start_tick),
                                        .end = seconds(chord.start_tick + chord.length_ticks),
                                        .text = std::nullopt,
                                        .level = 10});
    }
    std::size_t notes = 0;
    for (auto _ : state) {
        auto line = walk_bass_line(segments, profile, options.base_seed);
        if (!line) {
            state.SkipWithError(to_string(line.error()).c_str());
            return;
        }
        notes = line->size();
        benchmark::DoNotOptimize(line->data());
    }
    report_bars(state, bars, notes);
}

BENCHMARK(BM_CatalogBassScore_Pop)->Arg(short_chart)->Arg(long_chart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogBassScore_Walking)->Arg(short_chart)->Arg(long_chart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeCatalogBass_Pop)->Arg(short_chart)->Arg(long_chart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogReachability_Pop)->Arg(short_chart)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineBassScore_LineSections)->Arg(short_chart)->Arg(long_chart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineBassScore_Walking)->Arg(short_chart)->Arg(64)->Arg(long_chart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBassLine)->Arg(short_chart)->Arg(64)->Arg(long_chart)->Unit(benchmark::kMillisecond);

}  // namespace
