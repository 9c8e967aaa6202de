#pragma once
// Small songs for the engine tests: chords written as symbols over tick spans, one section each
// unless a test lays out its own.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger::engine_testing {

struct ChordSpec {
    const char* symbol;
    std::uint64_t start;
    std::uint64_t length;
};

// A 4/4 song at 120 BPM and 960 ticks per quarter holding `chords` ("chord-1", ...), with one
// section "A" over the whole length.
inline sequencer::Song chord_song(std::uint64_t length, std::initializer_list<ChordSpec> chords,
                                  float tempo = 120.0f, std::uint16_t ticks_per_quarter = 960) {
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
inline sequencer::Song bar_chord_song(std::initializer_list<const char*> symbols,
                                      std::uint64_t bar = 3840) {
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

}  // namespace tarvel::arranger::engine_testing
