// The 2x upsampler behind every synthesizer above 96 kHz, alone: one 512-frame block at 192 kHz
// is four 64-frame half-rate steps per channel (ns per 512 output frames), for a sounding
// synthesizer (argument 1) and a silent one (argument 0), as most parts are between their notes.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "synth-core/soundfont/synth/half_band.hpp"

namespace {

using tarvel::synth::detail::HalfBandUpsampler;

constexpr std::size_t step_frames = 64;

void BM_HalfBandUpsampleBlock(benchmark::State& state) {
    HalfBandUpsampler upsampler;
    std::array<float, step_frames> left{}, right{};
    const bool sounding = state.range(0) != 0;
    for (std::size_t i = 0; sounding && i < step_frames; ++i) {
        left[i] = std::sin(0.05f * static_cast<float>(i));
        right[i] = std::cos(0.07f * static_cast<float>(i));
    }
    std::array<float, 2 * step_frames> out_left{}, out_right{};
    for (auto _ : state) {
        for (int step = 0; step < 4; ++step) {
            upsampler.process(left, right, out_left, out_right);
            benchmark::DoNotOptimize(out_left.data());
            benchmark::DoNotOptimize(out_right.data());
        }
    }
}
BENCHMARK(BM_HalfBandUpsampleBlock)->Arg(1)->Arg(0)->Unit(benchmark::kNanosecond);

}  // namespace
