// The drum-kit limb solver on dense parts: sixteenth hi-hats, kick, backbeat, ghost and drag
// snares, tom fills and crashes, from one bar up to the 4096-bar song limit. Reports the solver's
// counted steps per second and the time per bar, including parts that come close to the budget
// and parts the budget refuses.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "arranger-core/playability/drum_kit/drum_limb_solver.hpp"
#include "test-support/composer/drum_parts.hpp"

namespace {

using namespace tarvel::arranger;

constexpr float ceiling = 120.0f;

DrummerSetup setup_with_budget(std::uint64_t budget) {
    DrummerSetup setup = default_drummer_setup();
    setup.work_budget = budget;
    return setup;
}

// One kick on every downbeat: the most hits a long song can carry within the event limit.
std::vector<DrumHit> downbeat_kicks(std::uint64_t bars) {
    std::vector<DrumHit> hits;
    for (std::uint64_t bar = 0; bar < bars; ++bar) {
        hits.push_back(drum_testing::loud_hit(DrumKind::Kick, bar * 3840));
    }
    return hits;
}

// Time per bar of the song, per pass.
void report_bars(benchmark::State& state, std::uint64_t bars) {
    state.counters["time_per_bar"] =
        benchmark::Counter(static_cast<double>(bars) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Steps of one solve (the budget plus one for a refused part) and their rate.
void report_steps(benchmark::State& state, std::uint64_t steps_per_solve) {
    state.counters["steps"] = static_cast<double>(steps_per_solve);
    state.counters["steps_per_second"] = benchmark::Counter(
        static_cast<double>(steps_per_solve) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void solve_part(benchmark::State& state, const DrummerSetup& setup, const std::vector<DrumHit>& hits,
                std::uint64_t bars) {
    const auto song = drum_testing::drum_test_song(bars);
    std::uint64_t steps = 0;
    for (auto _ : state) {
        auto plan = solve_drum_limbs(setup, song, hits, ceiling);
        steps = plan ? plan->work_used : setup.work_budget + 1;
        benchmark::DoNotOptimize(plan);
    }
    state.counters["solved"] = solve_drum_limbs(setup, song, hits, ceiling).has_value() ? 1 : 0;
    state.counters["hits"] = static_cast<double>(hits.size());
    report_steps(state, steps);
    report_bars(state, bars);
}

// Dense grooves at the default budget of 4,000,000 steps: the larger sizes come close to it and
// the largest are refused.
void BM_DenseGrooveDefaultBudget(benchmark::State& state) {
    const auto bars = static_cast<std::uint64_t>(state.range(0));
    solve_part(state, default_drummer_setup(), drum_testing::dense_drum_groove(bars), bars);
}
BENCHMARK(BM_DenseGrooveDefaultBudget)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const int bars : {1, 4, 8, 16, 24, 28, 30, 64, 160}) b->Arg(bars);
    })
    ->Unit(benchmark::kMillisecond);

// Dense grooves at the largest budget a setup may declare (64,000,000 steps).
void BM_DenseGrooveLargestBudget(benchmark::State& state) {
    const auto bars = static_cast<std::uint64_t>(state.range(0));
    solve_part(state, setup_with_budget(max_drum_work_budget), drum_testing::dense_drum_groove(bars), bars);
}
BENCHMARK(BM_DenseGrooveLargestBudget)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const int bars : {32, 64, 96, 110, 128}) b->Arg(bars);
    })
    ->Unit(benchmark::kMillisecond);

// A 4096-bar song with the most hits allowed (4096 downbeat kicks), at both budgets.
void BM_LongSongDownbeats(benchmark::State& state) {
    const auto bars = static_cast<std::uint64_t>(state.range(0));
    const auto budget = static_cast<std::uint64_t>(state.range(1));
    solve_part(state, setup_with_budget(budget), downbeat_kicks(bars), bars);
}
BENCHMARK(BM_LongSongDownbeats)
    ->Args({1024, 4'000'000})
    ->Args({4096, 4'000'000})
    ->Args({4096, 64'000'000})
    ->Unit(benchmark::kMillisecond);

// A dense 4096-bar part exceeds the event limit and is refused before any search.
void BM_DenseGrooveEventLimit(benchmark::State& state) {
    constexpr std::uint64_t bars = 4096;
    const auto hits = drum_testing::dense_drum_groove(bars);
    const auto song = drum_testing::drum_test_song(bars);
    const DrummerSetup setup = default_drummer_setup();
    for (auto _ : state) benchmark::DoNotOptimize(solve_drum_limbs(setup, song, hits, ceiling));
    state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_DenseGrooveEventLimit)->Unit(benchmark::kMicrosecond);

// Re-proving a stored plan of a dense groove.
void BM_VerifyDenseGroove(benchmark::State& state) {
    const auto bars = static_cast<std::uint64_t>(state.range(0));
    const auto hits = drum_testing::dense_drum_groove(bars);
    const auto song = drum_testing::drum_test_song(bars);
    const DrummerSetup setup = setup_with_budget(max_drum_work_budget);
    const auto plan = solve_drum_limbs(setup, song, hits, ceiling);
    if (!plan) {
        state.SkipWithError("the groove has no plan");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(verify_drum_limb_plan(setup, song, hits, ceiling, *plan));
    }
    state.counters["hits"] = static_cast<double>(hits.size());
    report_bars(state, bars);
}
BENCHMARK(BM_VerifyDenseGroove)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const int bars : {8, 32, 96}) b->Arg(bars);
    })
    ->Unit(benchmark::kMillisecond);

}  // namespace
