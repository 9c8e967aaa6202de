// The audio engine on the product's drum part: (1) one 512-frame block of the render engine at
// 48 kHz with the packed drum kit playing the default chart's drums, auditioning idle, against the
// 10.67 ms period a block has; (2) the 32-bar drum part rendered offline through the cursor and the
// kit as the WAV export does, as a multiple of real time. With TARVEL_BENCH_MIDI set to a path,
// (2) also writes the part as a Standard MIDI File there, so that `fluidsynth -ni -R 0 -C 0 -r 48000
// -T raw -O float -F out.raw <the build's drum_bank.sf2> <that file>` renders the same notes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

#include "player-core/builtin/builtin_sources.hpp"
#include "player-core/parts/region/score_preparation.hpp"
#include "player-core/session/worker/product_services.hpp"
#include "player-core/stream/render/render_engine.hpp"
#include "player-kit/export/midi_export.hpp"
#include "player-kit/export/wav_export.hpp"

namespace tarvel::player {
namespace {

constexpr std::uint32_t rate = 48000;
constexpr std::size_t block = 512;

std::shared_ptr<const PreparedScore> drum_take(const std::string& chart) {
    Settings settings = new_default_settings(drum_part_profile);
    settings.chart = chart;
    ScoreCache cache;
    auto score = prepare_score(drum_part_profile, settings, cache, chart_composer());
    if (!score) throw std::runtime_error(score.error());
    return *score;
}

void render_engine_block_default_chart(benchmark::State& state) {
    const Settings settings = new_default_settings(drum_part_profile);
    auto [port, engine] = new_render_engine(PartRole::Drums, rate);
    auto rack = build_instrument_rack(PartRole::Drums, rate, settings.sound, builtin_instrument_sources());
    port.shared().racks.publish(std::move(*rack));
    port.shared().scores.publish(
        std::make_unique<ScoreHandoff>(ScoreHandoff{settings.sound.kit.channels, drum_take(settings.chart), 1}));
    std::array<float, block> left{};
    std::array<float, block> right{};
    const HostTransport playing{std::nullopt, std::nullopt, true};
    for (auto _ : state) {
        render_engine_block(engine, playing, left.data(), block, right.data(), block, true, nullptr, InsertMode::none);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(render_engine_block_default_chart)->Unit(benchmark::kMicrosecond);

// Counts the frames written and drops them, so the figure is the render alone.
class DiscardOutput final : public player_kit::WavOutput {
public:
    std::expected<void, std::string> write(std::span<const std::byte>) override { return {}; }
    std::expected<void, std::string> write_at(std::uint64_t, std::span<const std::byte>) override { return {}; }
};

void offline_render_32_bars(benchmark::State& state) {
    std::string chart = "G | D/F# | Em C | D";
    for (int repeat = 1; repeat < 8; ++repeat) chart += " | G | D/F# | Em C | D";
    const auto score = drum_take(chart);
    if (const char* path = std::getenv("TARVEL_BENCH_MIDI")) {
        auto bytes = player_kit::export_take_midi(*score, "Tarvel");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                    static_cast<std::streamsize>(bytes->size()));
    }
    const Settings settings = new_default_settings(drum_part_profile);
    const InstrumentSources sources = builtin_instrument_sources();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        DiscardOutput output;
        auto written = player_kit::export_take_wav(output, *score, rate, 0.85f, settings, sources, nullptr);
        frames = written.value_or(0);
    }
    const double seconds_of_audio = static_cast<double>(frames) / rate;
    state.counters["realtime_multiple"] =
        benchmark::Counter(seconds_of_audio, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(offline_render_32_bars)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvel::player
