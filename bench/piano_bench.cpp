// The modal piano's render with 64 sounding voices in one 256-frame block, and the voice pool's
// choice on a full 64-voice pool (every voice sounding, so each choice is a steal).

#include <benchmark/benchmark.h>

#include <vector>

#include "synth-core/synth/piano/piano_synth.hpp"

namespace {

using namespace tarvel::synth;

std::unique_ptr<PianoSynth> full_piano() {
    auto piano = new_piano_synth(48000.0f, 64);
    for (std::uint8_t i = 0; i < 64; ++i) piano_note(*piano, static_cast<std::uint8_t>(30 + i), 0.0f, 0.8f);
    return piano;
}

void BM_RenderPianoBlock(benchmark::State& state) {
    auto piano = full_piano();
    std::vector<float> left(256), right(256);
    std::size_t blocks = 0;
    for (auto _ : state) {
        if (++blocks % 64 == 0) {  // keep all 64 voices sounding
            for (std::uint8_t i = 0; i < 64; ++i) piano_note(*piano, static_cast<std::uint8_t>(30 + i), 0.0f, 0.8f);
        }
        render_piano_block(*piano, left, right);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["x_real_time"] =
        benchmark::Counter(256.0 / 48000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderPianoBlock);

void BM_ChooseVoiceFullPool(benchmark::State& state) {
    auto piano = full_piano();
    std::uint8_t key = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(choose_voice(piano->pool, static_cast<std::uint8_t>(100 + key % 20), 0.0f, 0.8f));
        ++key;
    }
}
BENCHMARK(BM_ChooseVoiceFullPool);

}  // namespace
