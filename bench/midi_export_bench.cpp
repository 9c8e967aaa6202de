// The Standard MIDI File encoder on the largest request it takes in practice: 4096 bars of 4/4 at
// 960 ticks per quarter, five tracks of twelve notes a bar (245,760 notes) and 8,192 pedal controls.
#include <benchmark/benchmark.h>

#include "midi-core/smf_export.hpp"

namespace tarvel::midi {
namespace {

SmfExport large_request() {
    constexpr std::uint64_t bar = 960 * 4;
    constexpr std::uint64_t bars = 4096;
    SmfExport request;
    request.length = bars * bar;
    request.tempo = 566038;
    request.ticks_per_quarter = 960;
    for (std::uint8_t t = 0; t < 5; ++t) {
        SmfTrack track{"Tarvel " + std::to_string(t + 1), {}, true, 27, static_cast<std::uint8_t>(t + 1)};
        track.notes.reserve(bars * 12);
        for (std::uint64_t b = 0; b < bars; ++b) {
            for (std::uint64_t n = 0; n < 12; ++n) {
                const std::uint64_t start = b * bar + n * (bar / 12);
                track.notes.push_back({start, start + bar / 24, static_cast<std::uint8_t>(40 + (n * 7 + t) % 40), 90});
            }
        }
        request.tracks.push_back(std::move(track));
    }
    for (std::uint64_t b = 0; b < bars; ++b) {
        request.controls.push_back({0, b * bar, 64, 127});
        request.controls.push_back({0, b * bar + bar / 2, 64, 0});
    }
    return request;
}

void encode_smf_4096_bars(benchmark::State& state) {
    const SmfExport request = large_request();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto file = encode_smf(request);
        bytes = file->size();
        benchmark::DoNotOptimize(file->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(encode_smf_4096_bars)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvel::midi
