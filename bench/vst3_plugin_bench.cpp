// The built plug-in in our own host: one 512-frame process call with the default document playing
// on the host's clock, at 48 kHz and at 192 kHz (µs per block, and the share of the block's period:
// 10.67 ms at 48 kHz, 2.67 ms at 192 kHz; the goal is at most 2 %), and the time from instance
// creation to the first rendered block.

#include <benchmark/benchmark.h>

#include <chrono>

#include "test-support/vst_plugin/bundle_host.hpp"

namespace {

using namespace tarvel;

constexpr std::int32_t frames = 512;

void BM_PluginProcess(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    auto instance = test_support::host_bundle_instance(TARVEL_PLUGIN_BUNDLE, rate, frames);
    if (!instance) {
        state.SkipWithError(instance.error().c_str());
        return;
    }
    auto events = test_support::RecordingEvents::create();
    test_support::ProcessBlock block(frames, rate);
    block.data.outputEvents = events.get();
    double quarter_notes = 0.0;
    const double beats_per_block = frames * 120.0 / (60.0 * rate);
    std::chrono::nanoseconds spent{0};
    for (auto _ : state) {
        block.set_clock({.tempo = 120.0, .quarter_notes = quarter_notes});
        events->events.clear();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize((*instance)->processor->process(block.data));
        spent += std::chrono::steady_clock::now() - start;
        quarter_notes += beats_per_block;
    }
    // Microseconds per block, and that time as a percentage of the block's period.
    const double block_us = std::chrono::duration<double, std::micro>(spent).count() /
                            static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double period_us = frames * 1e6 / rate;
    state.counters["block_us"] = block_us;
    state.counters["period_us"] = period_us;
    state.counters["period_pct"] = block_us / period_us * 100.0;
}
BENCHMARK(BM_PluginProcess)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

// Creation through our host's path (module already loaded), set-up with the session's first
// performance, and the first block.
void BM_PluginCreationToFirstBlock(benchmark::State& state) {
    for (auto _ : state) {
        auto instance = test_support::host_bundle_instance(TARVEL_PLUGIN_BUNDLE, 48000.0, frames);
        if (!instance) {
            state.SkipWithError(instance.error().c_str());
            return;
        }
        test_support::ProcessBlock block(frames);
        benchmark::DoNotOptimize((*instance)->processor->process(block.data));
        state.PauseTiming();
        instance->reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PluginCreationToFirstBlock)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
