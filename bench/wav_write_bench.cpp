// Writing the longest take's WAV file: 9,216,000 frames (32 bars at 40 BPM) in 512-frame blocks
// through the float WAV writer into a real file, the same way the export job writes it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "player-kit/export/float_wav.hpp"
#include "player-kit/files/atomic_output_file.hpp"
#include "player-kit/jobs/buffered_file_output.hpp"

namespace tarvel::player_kit {
namespace {

void write_longest_take(benchmark::State& state) {
    constexpr std::uint64_t frames = 9'216'000;
    std::vector<float> left(512), right(512);
    for (std::size_t i = 0; i < 512; ++i) {
        left[i] = std::sin(static_cast<float>(i) * 0.01f) * 0.5f;
        right[i] = -left[i];
    }
    const auto target =
        (std::filesystem::temp_directory_path() / ("tarvel-bench-" + std::to_string(::getpid()) + ".wav")).string();
    for (auto _ : state) {
        auto file = open_output_file(target, true);
        BufferedFileOutput output(*file);
        auto writer = create_float_wav(output, 48000);
        for (std::uint64_t done = 0; done < frames; done += 512) {
            (void)write_float_wav_block(*writer, left, right);
        }
        (void)finalize_float_wav(*writer);
        (void)output.flush();
        (void)commit_output_file(std::move(*file));
    }
    std::filesystem::remove(target);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
}
BENCHMARK(write_longest_take)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tarvel::player_kit
