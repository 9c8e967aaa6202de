// The built-in drum kit on a fixed 32-bar groove at 120 BPM (64 s at 48 kHz), rendered by one
// SoundFontSynth in 256-frame blocks: reports how many times faster than real time it runs, and
// beside it the wall time of FluidSynth's own program rendering the same SF2 and MIDI (goal: our
// ratio to it at least 1.0). Also the drum bank's load: unpack, FLAC, zlib, digests, parse.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "player-core/library/packed/embedded_drum_bank.hpp"
#include "player-core/library/packed/packed_soundfont.hpp"
#include "player-core/library/packed/recordings_bank.hpp"
#include "synth-core/soundfont/synth/soundfont_synth.hpp"
#include "test-support/peer/fluidsynth_peer.hpp"

namespace {

using namespace tarvel;

constexpr int rate = 48000;
constexpr int bars = 32;
constexpr int ticks_per_quarter = 480;
constexpr int eighth_ticks = ticks_per_quarter / 2;
constexpr std::size_t eighth_frames = rate / 4;  // 120 BPM
constexpr double groove_seconds = bars * 2.0;

struct Hit {
    std::uint8_t key, velocity;
};
// A rock bar in eighths: kick on 1 and 3 (and the "and" of 3), snare on 2 and 4, hats throughout,
// a crash on the first bar of every four, a tom on the last eighth.
constexpr Hit groove[8][2] = {{{36, 112}, {42, 92}}, {{42, 64}, {0, 0}},   {{38, 118}, {42, 88}}, {{42, 66}, {0, 0}},
                              {{36, 106}, {42, 90}}, {{36, 94}, {46, 72}}, {{38, 120}, {42, 86}}, {{45, 98}, {42, 62}}};

struct GrooveEvent {
    std::size_t eighth;
    std::uint8_t key, velocity;
};

std::vector<GrooveEvent> groove_events() {
    std::vector<GrooveEvent> events;
    for (int bar = 0; bar < bars; ++bar)
        for (std::size_t e = 0; e < 8; ++e) {
            const std::size_t at = static_cast<std::size_t>(bar) * 8 + e;
            if (e == 0 && bar % 4 == 0) events.push_back({at, 49, 100});
            for (const Hit& hit : groove[e])
                if (hit.key) events.push_back({at, hit.key, hit.velocity});
        }
    return events;
}

std::vector<test_support::MidiEvent> groove_midi_events() {
    std::vector<test_support::MidiEvent> midi{{0, 0xC9, 0, 0}};
    for (const GrooveEvent& e : groove_events()) {
        const auto tick = static_cast<std::uint32_t>(e.eighth * eighth_ticks);
        midi.push_back({tick, 0x99, e.key, e.velocity});
        midi.push_back({tick + eighth_ticks / 2, 0x89, e.key, 0});
    }
    std::ranges::stable_sort(midi, {}, &test_support::MidiEvent::tick);
    return midi;
}

std::shared_ptr<const synth::SoundFontBank> drum_bank() { return *player::sound_bank(player::SoundBankKind::Drums); }

void render_groove(synth::SoundFontSynth& synth, const std::vector<GrooveEvent>& events) {
    std::vector<float> left(256), right(256);
    std::size_t next = 0;
    for (std::size_t eighth = 0; eighth < static_cast<std::size_t>(bars) * 8; ++eighth) {
        for (; next < events.size() && events[next].eighth == eighth; ++next)
            synth::soundfont_note_on(synth, 9, 0, events[next].key, events[next].velocity);
        for (std::size_t frames = 0; frames < eighth_frames; frames += 256) {
            const std::size_t n = std::min<std::size_t>(256, eighth_frames - frames);
            synth::render_soundfont_synth(synth, std::span(left).first(n), std::span(right).first(n));
            if (frames == eighth_frames / 2 - eighth_frames / 2 % 256)
                for (std::size_t i = next; i-- > 0 && events[i].eighth == eighth;)
                    synth::soundfont_note_off(synth, 9, events[i].key);
        }
    }
}

void BM_SoundFontGroove(benchmark::State& state) {
    const auto events = groove_events();
    auto synth = *synth::new_soundfont_synth(drum_bank(), rate, 16);
    for (auto _ : state) {
        synth::soundfont_notes_off(synth, true);
        render_groove(synth, events);
    }
    state.counters["x_real_time"] =
        benchmark::Counter(groove_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundFontGroove)->Unit(benchmark::kMillisecond);

// FluidSynth's program on the same kit and groove: one process per iteration, timed from the
// outside, with the SF2 and MIDI written once before.
void BM_FluidSynthProgramGroove(benchmark::State& state) {
    if (!test_support::fluidsynth_available()) {
        state.SkipWithError("no fluidsynth program");
        return;
    }
    const auto& row = player::recordings_bank_row(player::SoundBankKind::Drums);
    const auto sf2 = *player::unpack_soundfont(player::embedded_drum_container(), row.container_sha256,
                                               row.expected_total_size, row.soundfont_sha256);
    const auto dir = std::filesystem::temp_directory_path() / ("tarvel-groove-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    test_support::write_file(dir / "kit.sf2", sf2);
    test_support::write_file(dir / "groove.mid", test_support::format0_midi(groove_midi_events(), ticks_per_quarter));
    for (auto _ : state) {
        const auto rendered =
            test_support::fluidsynth_render(dir / "kit.sf2", dir / "groove.mid", dir / "out.raw", rate);
        if (!rendered) state.SkipWithError("fluidsynth failed");
    }
    std::filesystem::remove_all(dir);
    state.counters["x_real_time"] =
        benchmark::Counter(groove_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FluidSynthProgramGroove)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the first `sound_bank(Drums)` of a process costs.
void BM_DrumBankFirstLoad(benchmark::State& state) {
    for (auto _ : state) {
        auto bank = player::load_recordings_bank(player::SoundBankKind::Drums, player::embedded_drum_container());
        benchmark::DoNotOptimize(bank);
    }
}
BENCHMARK(BM_DrumBankFirstLoad)->Unit(benchmark::kMillisecond);

// Building one 16-voice synthesizer on the loaded bank (six per kit).
void BM_NewSoundFontSynth(benchmark::State& state) {
    const auto bank = drum_bank();
    for (auto _ : state) {
        auto synth = synth::new_soundfont_synth(bank, rate, 16);
        benchmark::DoNotOptimize(synth);
    }
}
BENCHMARK(BM_NewSoundFontSynth)->Unit(benchmark::kMicrosecond);

}  // namespace
