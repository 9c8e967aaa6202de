// The host's cost per block: a 512-frame block at 48 kHz through `process_stereo_in_place` beside the
// plug-in's own `process` called directly with process data built once. ZamComp gives the ratio on
// a real plug-in; the gain fixture, which does almost nothing, gives the host's absolute overhead.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "test-support/vst3-fixtures/plugin_classes.hpp"
#include "vst3-host-core/runtime/render.hpp"

namespace {

using namespace tarvel::vst3host;
namespace vst3 = tarvel::vst3;

// This count is passed to create_instance, sizes the sine and becomes numSamples, so the block
// processed matches the set-up.
constexpr std::size_t frames = 512;

std::filesystem::path bundle_for(const std::string& name) {
    if (name == "ZamComp") return "/usr/lib/vst3/ZamComp.vst3";
    return tarvel::vst3fixture::fixture_bundle(name);
}

// Members are destroyed in reverse order, so the instance goes before the loaded class it was
// created from.
struct Hosted {
    tarvel::vst3fixture::LoadedClass loaded;
    std::unique_ptr<Vst3Instance> instance;
};

// A missing module and a failed creation both leave instance null, so callers have one thing to
// test.
Hosted host(const std::string& name) {
    Hosted hosted{tarvel::vst3fixture::load_class(bundle_for(name)), nullptr};
    if (!hosted.loaded.module) return hosted;
    auto instance = create_instance(hosted.loaded.module, hosted.loaded.descriptor, "Tarvel", 48000, frames);
    if (instance) hosted.instance = std::move(*instance);
    return hosted;
}

// A step of 0.0576 rad at 48 kHz is 0.0576 * 48000 / 2π, about 440 Hz, with a peak of 0.5.
std::vector<float> sine() {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) samples[i] = 0.5f * static_cast<float>(std::sin(0.0576 * double(i)));
    return samples;
}

void through_host(benchmark::State& state, const std::string& name) {
    Hosted hosted = host(name);
    if (!hosted.instance) return state.SkipWithError("plug-in not available");
    const std::vector<float> input = sine();
    std::vector<float> left = input;
    std::vector<float> right = input;
    const HostBlockContext context{{}, {}, FixedClock{48000, 120, 0, 0, 4, 4, 1}};
    for (auto _ : state) {
        // Processing overwrites left and right, so they are refilled each time; otherwise one
        // block's output would be the next one's input and the level would drift. Both copies
        // count towards the measured time.
        std::copy(input.begin(), input.end(), left.begin());
        std::copy(input.begin(), input.end(), right.begin());
        auto processed = process_stereo_in_place(*hosted.instance, left, right, context);
        benchmark::DoNotOptimize(processed);
        benchmark::DoNotOptimize(left.data());
    }
}

// The plug-in alone: the prepared buses hold the input; one ProcessData, built before the loop.
void direct(benchmark::State& state, const std::string& name) {
    Hosted hosted = host(name);
    if (!hosted.instance) return state.SkipWithError("plug-in not available");
    Vst3Instance& instance = *hosted.instance;
    const std::vector<float> input = sine();
    // Both channels get the same sine, once, because the call below writes its result to the
    // output buffers.
    fill_stereo_inputs(instance.buses, input, input, std::nullopt);
    vst3::ProcessContext context{};
    // A plug-in may read only the optional fields flagged here. The musical position is flagged
    // but not set, so it stays at 0 for every block.
    context.state = vst3::kPlaying | vst3::kTempoValid | vst3::kTimeSigValid | vst3::kProjectTimeMusicValid;
    context.sampleRate = 48000;
    context.tempo = 120;
    context.timeSigNumerator = context.timeSigDenominator = 4;
    vst3::ProcessData data{};
    data.processMode = vst3::kRealtime;
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = frames;
    data.numInputs = static_cast<std::int32_t>(instance.buses.input_buffers.size());
    // The process data only points into the buses and at context, so neither may be resized or go
    // away while the loop runs.
    data.inputs = instance.buses.input_buffers.data();
    data.numOutputs = static_cast<std::int32_t>(instance.buses.output_buffers.size());
    data.outputs = instance.buses.output_buffers.data();
    data.processContext = &context;
    for (auto _ : state) {
        benchmark::DoNotOptimize(instance.processor->process(data));
        // Makes the compiler assume the output memory is read, so stores to it are kept;
        // DoNotOptimize above covers only the returned code.
        benchmark::ClobberMemory();
    }
}

// BENCHMARK takes a function of the state alone, so each wrapper fixes a name. A pair must share
// it for its two times to be comparable.
void BM_ZamCompThroughHost(benchmark::State& state) { through_host(state, "ZamComp"); }
void BM_ZamCompDirect(benchmark::State& state) { direct(state, "ZamComp"); }
void BM_GainFixtureThroughHost(benchmark::State& state) { through_host(state, "fixture_gain"); }
void BM_GainFixtureDirect(benchmark::State& state) { direct(state, "fixture_gain"); }

BENCHMARK(BM_ZamCompThroughHost);
BENCHMARK(BM_ZamCompDirect);
BENCHMARK(BM_GainFixtureThroughHost);
BENCHMARK(BM_GainFixtureDirect);

}  // namespace
