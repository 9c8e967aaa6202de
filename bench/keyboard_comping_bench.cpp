// Keyboard comping at the speed band composition needs: the keyboard stage on a 32-bar chart for
// each technique (time per bar), and the section and part limits: 65,536 chords voiced and phrased
// up to the candidate budget (candidates examined per second), a part of 262,144 notes projected
// and checked, and the hand-voicing search on its own (searches per second).

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "arranger-core/keys/harmony/keyboard_harmony.hpp"
#include "arranger-core/keys/phrasing/keyboard_phrasing.hpp"
#include "arranger-core/keys/projection/keyboard_projection.hpp"
#include "arranger-core/keys_stage/keyboard_stage.hpp"
#include "test-support/composer/charts.hpp"
#include "test-support/composer_plans/accompaniment_plans.hpp"
#include "test-support/keyboard_parts/capacity_keyboard_part.hpp"
#include "voicing-core/hand_voicing.hpp"

namespace {

using namespace tarvel::arranger;
using tarvel::sequencer::ChordEvent;
using tarvel::sequencer::Song;

// Sets the chart's length, the plan's section length and the divisor of the per-bar figure, so the
// three stay in step when it changes.
constexpr std::uint64_t chart_bars = 32;

void BM_AttachKeyboardPart(benchmark::State& state) {
    const auto technique = static_cast<std::uint8_t>(state.range(0));
    const Song song = test_charts::chart_song({.bars = chart_bars, .chords_per_bar = 2});
    // The section name here is also the key in the settings map below; the two must match for the
    // map's entry to belong to this section. Chart, plan and settings are built before the loop
    // and so stay out of the timing.
    AccompanimentPlan plan = test_plans::sectioned_plan({{"section-1", chart_bars}});
    BandSettings settings = test_plans::builtin_arrangement();
    settings.options.keyboard_mode = 2;
    settings.options.keyboard_flag = technique;
    const BandSettingsMap map{{"section-1", settings}};
    const KeyboardStageInput input{song, song, plan.occurrences, settings, map, nullptr};
    state.SetLabel("technique " + std::to_string(technique));
    for (auto _ : state) {
        auto attached = attach_keyboard_part(input, plan);
        if (!attached) state.SkipWithError(attached.error().c_str());
        benchmark::DoNotOptimize(attached);
    }
    // The rate flag gives bars per second over all iterations, and kInvert turns that into seconds
    // per bar: at 3.2 ms an iteration, 32 / 0.0032 = 10,000 bars a second, shown as 100 µs.
    state.counters["bar"] = benchmark::Counter(
        static_cast<double>(chart_bars), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// DenseRange includes both ends, so techniques 1, 2, 3 and 4 each get their own run.
BENCHMARK(BM_AttachKeyboardPart)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

// 65,536 chords of a quarter note on an eighth grid at twice the rate: four candidates each, the
// last chord an eighth long, so the section examines 262,141 candidates, just inside the budget.
Song capacity_section() {
    constexpr std::array<const char*, 8> symbols = {"C", "Am7", "Dm7", "G7", "Fmaj7", "G/B", "Em7b5", "A7"};
    // The one-bar chart supplies a valid song with its section; only its chords are thrown away
    // and replaced.
    Song song = test_charts::chart_song({.bars = 1});
    song.chords.clear();
    constexpr std::uint64_t quarter = 960;
    for (std::uint64_t c = 0; c < max_keyboard_chords; ++c) {
        ChordEvent chord;
        chord.id = "chord-" + std::to_string(c + 1);
        (void)tarvel::sequencer::set_chord_symbol(chord, symbols[c % symbols.size()]);
        // Chords lie end to end: chord c starts at c × 960, just where the one before it stops.
        chord.start_tick = c * quarter;
        // At one candidate per 240 ticks, a full chord of 960 gives four and the last, cut to 240,
        // gives one: 65,535 × 4 + 1 = 262,141.
        chord.length_ticks = c + 1 == max_keyboard_chords ? quarter / 4 : quarter;
        song.chords.push_back(chord);
    }
    // Read from the last chord, so it has to follow the loop: 65,535 × 960 + 240 = 62,913,840
    // ticks.
    song.length_ticks = song.chords.back().start_tick + song.chords.back().length_ticks;
    // Without this the section would still end where the one-bar chart put it, far short of the
    // new chords.
    song.sections.front().end_tick = song.length_ticks;
    return song;
}

KeyboardCompingSettings capacity_settings() {
    // The fixed seed gives every run the same settings. The rate factor of 2 halves the eighth
    // grid from 480 to 240 ticks, on which the candidate count rests.
    return {.seed = 11,
            .intensity = 0.7f,
            .fill_level = 0.4f,
            .humanize = 0.2f,
            .rate_factor = 2.0f,
            .hand_position = 1,
            .technique = 1,
            .keyboard_mode = 0};
}

void BM_VoiceAndPhraseAtCapacity(benchmark::State& state) {
    const Song song = capacity_section();
    const KeyboardCompingSettings settings = capacity_settings();
    for (auto _ : state) {
        // Voicing is inside the loop with phrasing, so the time covers both steps.
        auto chords = voice_section_harmony(song);
        if (!chords) state.SkipWithError(chords.error().c_str());
        auto performance = phrase_keyboard_part(song, *chords, settings);
        if (!performance) state.SkipWithError(performance.error().c_str());
        benchmark::DoNotOptimize(performance);
    }
    // This literal follows from the chord count, the chord lengths and the rate factor above; a
    // change to any of them needs a new number here, or the rate is wrong.
    state.counters["candidates"] = benchmark::Counter(262141.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_VoiceAndPhraseAtCapacity)->Unit(benchmark::kMillisecond);

void BM_ProjectAtCapacity(benchmark::State& state) {
    const KeyboardPart part = test_keyboard::capacity_keyboard_part();
    for (auto _ : state) {
        auto performance = project_keyboard_part(part);
        if (!performance) state.SkipWithError(performance.error().c_str());
        benchmark::DoNotOptimize(performance);
    }
    // The rate holds only while the part built above has exactly max_keyboard_events notes.
    state.counters["events"] =
        benchmark::Counter(static_cast<double>(max_keyboard_events), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProjectAtCapacity)->Unit(benchmark::kMillisecond);

void BM_SearchHandVoicings(benchmark::State& state) {
    // The iterations take these in turn, the seventh starting again at "C", so the figure is an
    // average over the six symbols.
    constexpr std::array<const char*, 6> symbols = {"C", "G7", "C13", "F#m7b5", "Bbmaj7/D", "C/E"};
    const tarvel::voicing::KeyboardHandRanges request;
    std::size_t next = 0;
    for (auto _ : state) {
        auto voicings = tarvel::voicing::search_hand_voicings(symbols[next++ % symbols.size()], request);
        benchmark::DoNotOptimize(voicings);
    }
    // One iteration is one search, hence 1.0.
    state.counters["searches"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SearchHandVoicings);

}  // namespace
