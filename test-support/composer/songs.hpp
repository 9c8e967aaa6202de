#pragma once
// Small songs and styles for the composer's tests: chords written as symbols over tick spans with
// one section (unless a test lays out its own), or one chord per bar with sections cut at bar
// boundaries; engine settings with no recipe, feel or randomness unless a test asks for it.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger::test_songs {

struct ChordSpec {
    const char* symbol;
    std::uint64_t start;
    std::uint64_t length;
};

// A 4/4 song at 120 BPM and 960 ticks per quarter holding `chords` ("chord-1", ...), with one
// section "A" over the whole length.
inline sequencer::Song chord_song(std::uint64_t length, std::initializer_list<ChordSpec> chords, float tempo = 120.0f,
                                  std::uint16_t ticks_per_quarter = 960) {
    sequencer::Song song;
    song.name = "engine";
    song.tempo = tempo;
    song.ticks_per_quarter = ticks_per_quarter;
    song.length_ticks = length;
    song.sections.push_back({"section-a", "A", 0, length, 1.0f, 10});
    int number = 0;
    for (const auto& spec : chords) {
        sequencer::ChordEvent chord;
        chord.id = "chord-" + std::to_string(++number);
        chord.start_tick = spec.start;
        chord.length_ticks = spec.length;
        if (!sequencer::set_chord_symbol(chord, spec.symbol)) throw std::invalid_argument(spec.symbol);
        song.chords.push_back(chord);
    }
    return song;
}

// One bar per chord, each `bar` ticks long.
inline sequencer::Song bar_chord_song(std::initializer_list<const char*> symbols, std::uint64_t bar = 3840) {
    sequencer::Song song = chord_song(bar * symbols.size(), {});
    int number = 0;
    for (const char* symbol : symbols) {
        sequencer::ChordEvent chord;
        chord.id = "chord-" + std::to_string(number + 1);
        chord.start_tick = bar * static_cast<std::uint64_t>(number);
        chord.length_ticks = bar;
        if (!sequencer::set_chord_symbol(chord, symbol)) throw std::invalid_argument(symbol);
        song.chords.push_back(chord);
        ++number;
    }
    return song;
}

inline constexpr std::uint64_t tpq = 960;
inline constexpr std::uint64_t bar_4_4 = 4 * tpq;

// "s0", "c12", ...
inline std::string numbered_id(char prefix, std::uint64_t index) {
    std::string id(1, prefix);
    id.append(std::to_string(index));
    return id;
}

// A song of `bars` bars of numerator/denominator at 960 ticks per quarter, one chord per bar
// (cycling through `symbols`) and one section per entry of `section_bars` (bar counts).
inline sequencer::Song make_song(std::uint64_t bars, std::vector<std::uint64_t> section_bars = {},
                                 std::uint8_t numerator = 4, std::uint8_t denominator = 4,
                                 std::vector<std::string> symbols = {"C"}) {
    sequencer::Song song;
    song.time_signature = {numerator, denominator};
    song.ticks_per_quarter = static_cast<std::uint16_t>(tpq);
    const std::uint64_t bar = std::uint64_t{numerator} * tpq * 4 / denominator;
    song.length_ticks = bars * bar;
    if (section_bars.empty()) section_bars = {bars};
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < section_bars.size(); ++i) {
        sequencer::Section section;
        section.id = numbered_id('s', i);
        section.label = section.id;
        section.start_tick = start * bar;
        section.end_tick = (start + section_bars[i]) * bar;
        song.sections.push_back(section);
        start += section_bars[i];
    }
    for (std::uint64_t i = 0; i < bars; ++i) {
        sequencer::ChordEvent chord;
        chord.id = numbered_id('c', i);
        chord.symbol = symbols[i % symbols.size()];
        chord.start_tick = i * bar;
        chord.length_ticks = bar;
        song.chords.push_back(chord);
    }
    return song;
}

// A style of drum program `program` with neither recipe nor groove feel, full drum intensity.
inline EngineSettings engine_for_program(std::uint8_t program) {
    EngineSettings engine;
    engine.drumIntensity = 1.0f;
    engine.fillProbability = 0.0f;
    engine.fillDensity = 1.0f;
    engine.humanizeScale = 1.0f;
    engine.styleCodeB = program;
    return engine;
}

// Drum options whose take offset is `offset`.
inline GenerationOptions drum_options(std::uint64_t offset = 0, float fill_level = 1.0f, float intensity = 1.0f) {
    GenerationOptions options = default_generation_options();
    options.base_seed = generation_base_seed + offset;
    options.fill_level = fill_level;
    options.intensity = intensity;
    return options;
}

}  // namespace tarvel::arranger::test_songs
