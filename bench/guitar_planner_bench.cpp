// The catalogue guitar road, stage by stage, over a 32-bar chart for one style of each planner
// family in 4/4, 6/8 and 12/8 (time per bar), and verification at capacity: 4096 bars and 65,536
// notes through verify and re-verify (notes verified per second).

#include <benchmark/benchmark.h>

#include <array>
#include <stdexcept>

#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

using planner_test::Chart;

constexpr std::uint64_t chart_bars = 32;

// One built-in style per planner family: pop, rock, blues, funk, jazz, folk, reggae, bossa nova,
// and the generic family.
constexpr std::array<BuiltinStyle, 9> family_styles = {
    BuiltinStyle::ModernPop, BuiltinStyle::ClassicRock, BuiltinStyle::TraditionalBlues,
    BuiltinStyle::Funk,      BuiltinStyle::Swing,       BuiltinStyle::Folk,
    BuiltinStyle::Reggae,    BuiltinStyle::BossaNova,   BuiltinStyle::Soul,
};

struct Meter {
    std::uint8_t numerator;
    std::uint8_t denominator;
};
constexpr std::array<Meter, 3> bench_meters = {{{4, 4}, {6, 8}, {12, 8}}};

// The chart, the source and every intermediate of the road for one case.
struct Road {
    sequencer::Song song;
    GuitarSourceRecord source;
    StrokeLists lists;
    GuitarPerformance laid;  // spans and rests, ready for the layout
    PhysicalLayout layout;
    GuitarPerformance record;  // verified
};

Road prepare(const benchmark::State& state) {
    Road road;
    const Meter meter = bench_meters[static_cast<std::size_t>(state.range(1))];
    road.source = planner_test::catalog_source(family_styles[static_cast<std::size_t>(state.range(0))],
                                               planner_test::standard_setup(4));
    Chart chart;
    chart.numerator = meter.numerator;
    chart.denominator = meter.denominator;
    chart.bars = chart_bars;
    chart.tempo = std::clamp(100.0f, road.source.manifest.tempo.minimumBpm, source_planning_ceiling(road.source, 2));
    road.song = planner_test::chart_song(chart);
    road.lists = build_stroke_lists(road.song, road.source).value();
    auto record = planner_test::assemble_catalog_record(road.song, road.source);
    if (!record) throw std::runtime_error(format_guitar_error(record.error()));
    road.record = *record;
    road.laid = road.record;
    road.laid.notes.clear();
    road.laid.gestures.clear();
    road.layout = layout_physical_strokes(road.laid, road.lists).value();
    return road;
}

void per_bar(benchmark::State& state) {
    state.counters["per_bar"] =
        benchmark::Counter(chart_bars, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_StrokePlanning(benchmark::State& state) {
    const Road road = prepare(state);
    for (auto _ : state) benchmark::DoNotOptimize(build_stroke_lists(road.song, road.source));
    per_bar(state);
}

void BM_PhysicalLayout(benchmark::State& state) {
    const Road road = prepare(state);
    for (auto _ : state) benchmark::DoNotOptimize(layout_physical_strokes(road.laid, road.lists));
    per_bar(state);
}

void BM_NotesAndTouch(benchmark::State& state) {
    const Road road = prepare(state);
    for (auto _ : state) {
        GuitarPerformance p = road.laid;
        benchmark::DoNotOptimize(write_notes_and_touch(p, road.layout.strokes, nullptr));
    }
    per_bar(state);
}

void BM_Verify(benchmark::State& state) {
    const Road road = prepare(state);
    for (auto _ : state) benchmark::DoNotOptimize(verify_guitar_admission(road.record));
    per_bar(state);
}

void BM_Reverify(benchmark::State& state) {
    const Road road = prepare(state);
    for (auto _ : state) benchmark::DoNotOptimize(reverify_guitar_admission(road.record));
    per_bar(state);
}

void road_cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"family", "meter"});
    for (int family = 0; family < static_cast<int>(family_styles.size()); ++family) {
        for (int meter = 0; meter < static_cast<int>(bench_meters.size()); ++meter) {
            b->Args({family, meter});
        }
    }
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_StrokePlanning)->Apply(road_cases);
BENCHMARK(BM_PhysicalLayout)->Apply(road_cases);
BENCHMARK(BM_NotesAndTouch)->Apply(road_cases);
BENCHMARK(BM_Verify)->Apply(road_cases);
BENCHMARK(BM_Reverify)->Apply(road_cases);

// 4096 one-bar chords alternating Em and Am, each entered on its lowest string and then swept
// three times across five strings: 16 notes a bar, 65,536 in all.
GuitarPerformance capacity_record() {
    planner_test::HandRecord r(120.0f);
    constexpr std::uint64_t bars = 4096;
    constexpr std::uint64_t bar = 1920;
    r.p.length_ticks = bars * bar;
    for (std::uint64_t b = 0; b < bars; ++b) {
        const bool minor_a = b % 2 == 1;
        r.span(minor_a ? "Am" : "Em", b * bar, (b + 1) * bar);
        r.pick(b, b * bar, {static_cast<std::uint8_t>(minor_a ? 1 : 0)}, 300);
        for (std::uint64_t k = 1; k < 4; ++k) {
            r.pick(b, b * bar + k * 480, {1, 2, 3, 4, 5}, k == 3 ? 200 : 300);
        }
    }
    auto admission = verify_guitar_admission(r.p);
    if (!admission) throw std::runtime_error(format_guitar_error(admission.error()));
    r.p.admission = *admission;
    return r.p;
}

void BM_VerifyAndReverifyAtCapacity(benchmark::State& state) {
    const GuitarPerformance record = capacity_record();
    if (record.notes.size() != 65536) throw std::logic_error("capacity record");
    for (auto _ : state) {
        benchmark::DoNotOptimize(verify_guitar_admission(record));
        benchmark::DoNotOptimize(reverify_guitar_admission(record));
    }
    state.counters["notes_per_second"] =
        benchmark::Counter(static_cast<double>(record.notes.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel("4096 bars, 65536 notes");
}
BENCHMARK(BM_VerifyAndReverifyAtCapacity)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvel::arranger
