// The audio engine on the product's drum part: (1) one 512-frame block of the render engine at
// 48 kHz with the packed drum kit playing the default chart's drums, auditioning idle, against the
// 10.67 ms period a block has; (2) the 32-bar drum part rendered offline through the cursor and the
// kit as the WAV export does, as a multiple of real time. With TARVEL_BENCH_MIDI set to a path,
// (2) also writes the part as a Standard MIDI File there, so that `fluidsynth -ni -R 0 -C 0 -r 48000
// -T raw -O float -F out.raw <the build's drum_bank.sf2> <that file>` renders the same notes;
// (3) the kit alone on the same 32 bars, beside one FluidSynth in this process on the same SF2
// and that MIDI file, effects off, its own MIDI player timed by samples, in 512-frame blocks for
// the same frames: each iteration runs both, and `kit_vs_fluidsynth` is our speed over its (goal:
// at least 1.0).
#include <benchmark/benchmark.h>

#include <fluidsynth.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "player-core/builtin/builtin_sources.hpp"
#include "player-core/library/packed/embedded_drum_bank.hpp"
#include "player-core/library/packed/packed_soundfont.hpp"
#include "player-core/library/packed/recordings_bank.hpp"
#include "player-core/parts/region/score_preparation.hpp"
#include "player-core/session/product_services.hpp"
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

std::shared_ptr<const PreparedScore> drum_take_32_bars() {
    std::string chart = "G | D/F# | Em C | D";
    for (int repeat = 1; repeat < 8; ++repeat) chart += " | G | D/F# | Em C | D";
    return drum_take(chart);
}

void offline_render_32_bars(benchmark::State& state) {
    const auto score = drum_take_32_bars();
    if (const char* path = std::getenv("TARVEL_BENCH_MIDI")) {
        auto bytes = player_kit::export_take_midi(*score, "Tarvel");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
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

void silent_log(int, const char*, void*) {}

// One FluidSynth with its own loader on the kit's SF2, reverb and chorus off, unity gain.
class FluidSynthPeer {
public:
    FluidSynthPeer() {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, silent_log, nullptr);
        const auto& row = recordings_bank_row(SoundBankKind::Drums);
        const auto sf2 = unpack_soundfont(embedded_drum_container(), row.container_sha256, row.expected_total_size,
                                          row.soundfont_sha256);
        path_ = std::filesystem::temp_directory_path() / ("tarvel-kit-peer-" + std::to_string(::getpid()) + ".sf2");
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(sf2->data()), static_cast<std::streamsize>(sf2->size()));
        settings_ = new_fluid_settings();
        fluid_settings_setnum(settings_, "synth.sample-rate", rate);
        fluid_settings_setint(settings_, "synth.reverb.active", 0);
        fluid_settings_setint(settings_, "synth.chorus.active", 0);
        fluid_settings_setnum(settings_, "synth.gain", 1.0);
        fluid_settings_setstr(settings_, "player.timing-source", "sample");
        synth_ = new_fluid_synth(settings_);
        if (fluid_synth_sfload(synth_, path_.c_str(), 1) == FLUID_FAILED)
            throw std::runtime_error("FluidSynth cannot load the kit");
    }
    ~FluidSynthPeer() {
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
        std::filesystem::remove(path_);
    }

    // Plays the MIDI file from its start for `frames` frames, in blocks as the export renders.
    void play(const std::vector<std::uint8_t>& midi, std::uint64_t frames) {
        fluid_synth_system_reset(synth_);
        fluid_player_t* player = new_fluid_player(synth_);
        fluid_player_add_mem(player, midi.data(), midi.size());
        fluid_player_play(player);
        for (std::uint64_t done = 0; done < frames; done += block) {
            const auto n = static_cast<int>(std::min<std::uint64_t>(block, frames - done));
            fluid_synth_write_float(synth_, n, left_.data(), 0, 1, right_.data(), 0, 1);
            benchmark::DoNotOptimize(left_.data());
        }
        fluid_player_stop(player);
        delete_fluid_player(player);
    }

private:
    std::filesystem::path path_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::array<float, block> left_{};
    std::array<float, block> right_{};
};

// The kit alone on the take's notes: each start and end at its frame, the frames between them
// rendered in blocks of at most 512, as the cursor hands them to the instrument.
class KitPlayer {
public:
    explicit KitPlayer(const PreparedScore& score) : score_(score) {
        const Settings settings = new_default_settings(drum_part_profile);
        auto kit = build_part_instrument(PartRole::Drums, rate, settings.sound, builtin_instrument_sources());
        if (!kit) throw std::runtime_error(kit.error());
        kit_ = std::move(*kit);
    }
    std::uint64_t frame_of(std::uint64_t tick) const {
        return static_cast<std::uint64_t>(
            std::llround(static_cast<double>(tick) * 60.0 * rate / (score_.ticks_per_beat * double{score_.tempo_bpm})));
    }
    void play(std::uint64_t frames) {
        part_all_notes_off(kit_, true);
        std::uint64_t at = 0;
        std::size_t next = 0;
        while (at < frames) {
            for (; next < score_.timeline.size() && frame_of(score_.timeline[next].tick) <= at; ++next) {
                const TimelineEntry& entry = score_.timeline[next];
                if (entry.kind != TimelineKind::note_start && entry.kind != TimelineKind::note_end) continue;
                const NoteEvent& note = score_.events[entry.index];
                part_note(kit_, {note.note, note.voice, note.velocity, note.variant, false, 0},
                          entry.kind == TimelineKind::note_start);
            }
            const std::uint64_t until =
                next < score_.timeline.size() ? std::min(frames, frame_of(score_.timeline[next].tick)) : frames;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block, until - at));
            render_part_instrument(kit_, left_.data(), n, right_.data(), n);
            benchmark::DoNotOptimize(left_.data());
            at += n;
        }
    }

private:
    const PreparedScore& score_;
    PartInstrument kit_;
    std::array<float, block> left_{};
    std::array<float, block> right_{};
};

// This thread's processor time: FluidSynth's loader leaves OpenMP workers spinning on other
// processors for a while, which is neither side's render.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void kit_against_one_fluidsynth_32_bars(benchmark::State& state) {
    const auto score = drum_take_32_bars();
    const auto midi = player_kit::export_take_midi(*score, "Tarvel");
    const std::uint64_t frames = player_kit::take_frames(*score, rate);
    KitPlayer kit(*score);
    FluidSynthPeer peer;
    // Each goes first every other iteration, so neither always finds the caches the other left.
    double ours = 0.0, theirs = 0.0;
    const auto timed = [](auto&& render) {
        const double start = thread_seconds();
        render();
        return thread_seconds() - start;
    };
    for (bool kit_first = true; auto _ : state) {
        if (kit_first) ours += timed([&] { kit.play(frames); });
        theirs += timed([&] { peer.play(*midi, frames); });
        if (!kit_first) ours += timed([&] { kit.play(frames); });
        kit_first = !kit_first;
    }
    const double audio = static_cast<double>(frames) / rate * static_cast<double>(state.iterations());
    state.counters["kit_x_realtime"] = audio / ours;
    state.counters["fluidsynth_x_realtime"] = audio / theirs;
    state.counters["kit_vs_fluidsynth"] = theirs / ours;
}
BENCHMARK(kit_against_one_fluidsynth_32_bars)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace tarvel::player
