// The bass fretboard solver on dense lines: eighth notes up to the 16384-note limit (2048 bars of
// 4/4), quarter notes over 4096 bars, and a 4096-bar eighth-note line the solver must refuse.
// Counters: bars and notes per second, and transition evaluations per second (the sum over
// consecutive notes of their candidate counts multiplied, which the search evaluates when every
// layer is reachable).

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "arranger-core/playability/fretboard/bass_fretboard_solver.hpp"
#include "arranger-core/playability/fretboard/fingering_candidates.hpp"
#include "arranger-core/playability/fretboard/fretboard_transition.hpp"

namespace {

using namespace tarvel::arranger;

constexpr std::uint64_t bar_ticks = 3840;
constexpr float ceiling = 160.0f;

constexpr FretboardPolicy policy{
    .attack_ms = 60,
    .repeat_ms = 90,
    .crossing_ms = 20,
    .shift_ms_per_fret = 30,
    .hand_width = 4,
    .max_leap = 12,
    .mode = PluckingMode::Fingerstyle,
    .free_register = 0,
};

// A walking figure over the whole range, so hand shifts, crossings and passing tones all occur.
constexpr std::uint8_t figure[] = {28, 31, 33, 35, 36, 38, 40, 43, 45, 43, 40, 38,
                                   36, 35, 33, 31, 40, 47, 52, 55, 50, 45, 41, 36};

tarvel::sequencer::Song song_of(std::uint64_t bars) {
    tarvel::sequencer::Song song;
    song.tempo = 120.0f;
    song.ticks_per_quarter = 960;
    song.length_ticks = bars * bar_ticks;
    return song;
}

std::vector<BassEvent> line_of(std::uint64_t bars, std::uint64_t step_ticks) {
    std::vector<BassEvent> notes;
    for (std::uint64_t start = 0, i = 0; start < bars * bar_ticks; start += step_ticks, ++i) {
        BassEvent event;
        event.start_tick = start;
        event.duration_ticks = step_ticks * 3 / 4;
        event.pitch = figure[i % std::size(figure)];
        event.role = i % 4 == 0 ? BassNoteRole::Root : (i % 2 == 0 ? BassNoteRole::Fifth : BassNoteRole::PassingTone);
        event.accent = i % 8 == 0 ? 1 : 0;
        notes.push_back(event);
    }
    return notes;
}

double transition_evaluations(const std::vector<BassEvent>& notes) {
    const tarvel::fret::Tuning tuning = tarvel::fret::bass_tuning(0);
    std::vector<double> counts;
    for (const BassEvent& event : notes) {
        double count = 0;
        for (const auto& c : bass_fingering_candidates(policy, tuning, event.pitch % 12)) {
            if (c.midi == event.pitch) ++count;
        }
        counts.push_back(count);
    }
    double total = 0;
    for (std::size_t i = 1; i < counts.size(); ++i) total += counts[i - 1] * counts[i];
    return total;
}

void solve(benchmark::State& state, std::uint64_t step_ticks, std::uint32_t release) {
    const auto bars = static_cast<std::uint64_t>(state.range(0));
    const tarvel::sequencer::Song song = song_of(bars);
    const std::vector<BassEvent> line = line_of(bars, step_ticks);
    const bool over_limit = line.size() > max_fretboard_events;
    for (auto _ : state) {
        std::vector<BassEvent> notes = line;
        auto result = solve_bass_fretboard(policy, song, notes, ceiling, release);
        if (result.has_value() == over_limit) state.SkipWithError("unexpected solver outcome");
        benchmark::DoNotOptimize(result);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["bars"] = benchmark::Counter(static_cast<double>(bars) * iterations, benchmark::Counter::kIsRate);
    state.counters["notes"] =
        benchmark::Counter(static_cast<double>(line.size()) * iterations, benchmark::Counter::kIsRate);
    state.counters["steps"] =
        benchmark::Counter(over_limit ? 0.0 : transition_evaluations(line) * iterations, benchmark::Counter::kIsRate);
    state.counters["time_per_bar"] = benchmark::Counter(static_cast<double>(bars) * iterations,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::uint32_t phrase_release = pack_fretboard_release({0, 100, true});
const std::uint32_t loose_release = pack_fretboard_release({120, 50, false});

void BM_EighthNotes(benchmark::State& state) { solve(state, 480, phrase_release); }
void BM_EighthNotesWithRelease(benchmark::State& state) { solve(state, 480, loose_release); }
void BM_QuarterNotes(benchmark::State& state) { solve(state, 960, phrase_release); }

// 2048 bars of eighths is exactly 16384 notes, the limit; 4096 bars is twice it and refused.
BENCHMARK(BM_EighthNotes)->Arg(16)->Arg(256)->Arg(1024)->Arg(2047)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EighthNotesWithRelease)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuarterNotes)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
