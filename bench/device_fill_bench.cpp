// The device buffer fill of the standalone's output in every sample format: 1024 stereo frames a
// call, rendered through a silent output engine (no rack or score yet), so the figure is the fill,
// interleaving and conversion themselves.
#include <benchmark/benchmark.h>

#include <vector>

#include "player-core/output/output_engine.hpp"

namespace tarvel::player {
namespace {

template <device::SampleFormat Format>
void fill_device_buffer_silent_engine(benchmark::State& state) {
    using Sample = device::SampleType<Format>;
    auto [port, render] = new_render_engine(PartRole::Drums, 48000);
    auto [feed, inserts] = sync::new_mailbox<InsertFeedValue>(4);
    OutputEngine engine;
    engine.render = std::move(render);
    engine.inserts = std::move(inserts);
    engine.level = new_output_level();
    engine.context = std::make_unique<InsertContext>();
    engine.device = device::make_device_scratch(256, 2, 48000);
    engine.device.promote_pending = 0;
    std::vector<Sample> buffer(1024 * 2);
    for (auto _ : state) {
        device::fill_device_buffer<Sample>(
            buffer, engine.device, [&](float* l, float* r, std::size_t n) { render_output(engine, l, n, r, n); },
            [](std::uint32_t, std::uint32_t) {});
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);  // frames
}

BENCHMARK(fill_device_buffer_silent_engine<device::SampleFormat::s8>);
BENCHMARK(fill_device_buffer_silent_engine<device::SampleFormat::s16>);
BENCHMARK(fill_device_buffer_silent_engine<device::SampleFormat::s32>);
BENCHMARK(fill_device_buffer_silent_engine<device::SampleFormat::s64>);
BENCHMARK(fill_device_buffer_silent_engine<device::SampleFormat::u8>);
BENCHMARK(fill_device_buffer_silent_engine<device::SampleFormat::u16>);
BENCHMARK(fill_device_buffer_silent_engine<device::SampleFormat::u32>);
BENCHMARK(fill_device_buffer_silent_engine<device::SampleFormat::u64>);
BENCHMARK(fill_device_buffer_silent_engine<device::SampleFormat::f32>);
BENCHMARK(fill_device_buffer_silent_engine<device::SampleFormat::f64>);

}  // namespace
}  // namespace tarvel::player
