// The song pipeline from chord symbols to a performed song: parsing the chart's symbols into chord
// events, validating the song, and compiling it through a non-identity performance sequence. Each
// stage runs over growing bar counts and growing instruction counts so that the fitted complexity
// shows whether its cost grows linearly.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "base-core/invariant.hpp"
#include "sequencer-core/model/song.hpp"
#include "sequencer-core/timing/compiled_performance.hpp"
#include "sequencer-core/timing/performance_sequence.hpp"

namespace {

using namespace tarvel::sequencer;

constexpr std::uint64_t bar_ticks = 3840;  // 4/4 at 960 ticks per quarter
constexpr std::uint64_t section_count = 64;
constexpr std::array<std::string_view, 5> chart_symbols = {"G", "D/F#", "Em7", "Cmaj7", "A7(b9)"};
constexpr std::array<InstructionKind, 5> instruction_kinds = {
    InstructionKind::HoldAttack,       InstructionKind::Shot,
    InstructionKind::Silence,          InstructionKind::SuppressAttacks,
    InstructionKind::HoldContinuation,
};
constexpr std::array<PlaybackTarget, 3> targets = {PlaybackTarget::Bass, PlaybackTarget::Drums,
                                                   PlaybackTarget::Comping};

std::vector<ChordEvent> chart_chords(std::uint64_t bars) {
    std::vector<ChordEvent> chords;
    chords.reserve(bars);
    for (std::uint64_t bar = 0; bar < bars; ++bar) {
        ChordEvent& chord = chords.emplace_back();
        chord.id = fmt::format("chord-{}", bar + 1);
        chord.start_tick = bar * bar_ticks;
        chord.length_ticks = bar_ticks;
    }
    return chords;
}

void parse_symbols(std::vector<ChordEvent>& chords) {
    for (std::size_t i = 0; i < chords.size(); ++i) {
        if (!set_chord_symbol(chords[i], chart_symbols[i % chart_symbols.size()])) {
            tarvel::base::invariant_failure("benchmark chord symbols parse");
        }
    }
}

// Instructions lie inside their section, each in a slot of its own, so that no two overlap or
// abut and remapping neither splits nor merges them: the performed song keeps the same count.
std::vector<PlaybackInstruction> spread_instructions(std::uint64_t section_ticks, std::uint64_t count) {
    std::vector<PlaybackInstruction> instructions;
    instructions.reserve(count);
    const std::uint64_t per_section = (count + section_count - 1) / section_count;
    const std::uint64_t slot = section_ticks / per_section;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t start = (i / per_section) * section_ticks + (i % per_section) * slot;
        instructions.push_back({
            .start_tick = start,
            .end_tick = start + slot / 2,
            .kind = instruction_kinds[i % instruction_kinds.size()],
            .target = targets[i % targets.size()],
        });
    }
    return instructions;
}

Song pipeline_song(std::uint64_t bars, std::uint64_t instruction_count) {
    const std::uint64_t section_ticks = bars / section_count * bar_ticks;
    Song song;
    song.name = "pipeline";
    song.schema = 3;
    song.length_ticks = bars * bar_ticks;
    song.playback_instructions = spread_instructions(section_ticks, instruction_count);
    for (std::uint64_t s = 0; s < section_count; ++s) {
        song.sections.push_back({.id = fmt::format("section-{}", s + 1),
                                 .label = fmt::format("S{}", s + 1),
                                 .start_tick = s * section_ticks,
                                 .end_tick = (s + 1) * section_ticks});
    }
    song.chords = chart_chords(bars);
    parse_symbols(song.chords);
    if (!validate_song(song)) tarvel::base::invariant_failure("benchmark song is valid");
    return song;
}

// The second half of the song first, then the first half: every section once, out of time order.
PerformanceSequence rotated_sequence(const Song& song) {
    PerformanceSequence sequence;
    for (std::uint64_t i = 0; i < section_count; ++i) {
        const Section& section = song.sections[(i + section_count / 2) % section_count];
        sequence.steps.push_back({.id = "play-" + section.id, .section_reference = section.id});
    }
    return sequence;
}

// Range 0 is the bar count, range 1 the instruction count; `scale` names the one that grows.
enum class Scale { Bars, Instructions };

std::int64_t complexity_n(const benchmark::State& state, Scale scale) {
    return scale == Scale::Bars ? state.range(0) : state.range(1);
}

void BM_ParseChordSymbols(benchmark::State& state) {
    std::vector<ChordEvent> chords = chart_chords(static_cast<std::uint64_t>(state.range(0)));
    for (auto _ : state) {
        parse_symbols(chords);
        benchmark::DoNotOptimize(chords.data());
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(state.range(0));
}

void BM_ValidateSong(benchmark::State& state, Scale scale) {
    const Song song =
        pipeline_song(static_cast<std::uint64_t>(state.range(0)), static_cast<std::uint64_t>(state.range(1)));
    for (auto _ : state) {
        auto result = validate_song(song);
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(complexity_n(state, scale));
}

void BM_CompilePerformance(benchmark::State& state, Scale scale) {
    const Song song =
        pipeline_song(static_cast<std::uint64_t>(state.range(0)), static_cast<std::uint64_t>(state.range(1)));
    const PerformanceSequence sequence = rotated_sequence(song);
    const auto check = compile_performance(song, sequence);
    if (!check || check->identity || check->song.playback_instructions.size() != song.playback_instructions.size()) {
        tarvel::base::invariant_failure("benchmark sequence compiles without splitting");
    }
    for (auto _ : state) {
        auto result = compile_performance(song, sequence);
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(complexity_n(state, scale));
}

// Bars grow with 16 instructions per bar (65536 at 4096 bars); instructions grow at 4096 bars.
void by_bars(benchmark::internal::Benchmark* b) {
    for (std::int64_t bars : {512, 1024, 2048, 4096}) b->Args({bars, bars * 16});
}
void by_instructions(benchmark::internal::Benchmark* b) {
    for (std::int64_t count : {8192, 16384, 32768, 65536}) b->Args({4096, count});
}

}  // namespace

BENCHMARK(BM_ParseChordSymbols)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_ValidateSong, by_bars, Scale::Bars)
    ->Apply(by_bars)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_ValidateSong, by_instructions, Scale::Instructions)
    ->Apply(by_instructions)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_CompilePerformance, by_bars, Scale::Bars)
    ->Apply(by_bars)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_CompilePerformance, by_instructions, Scale::Instructions)
    ->Apply(by_instructions)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
