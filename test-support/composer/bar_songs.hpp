#pragma once
// Small songs and styles for the fill, embellishment, humanising and motif tests: one chord per
// bar, sections cut at bar boundaries, and engine settings with no recipe, feel or randomness
// unless a test asks for it.

#include <cstdint>
#include <string>
#include <vector>

#include "arranger-core/accompaniment/records/drum_hit.hpp"
#include "arranger-core/accompaniment/generate/options/generation_options.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger::test {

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

inline DrumHit make_hit(std::uint64_t start, DrumKind kind, std::uint8_t velocity = 100,
                        std::uint8_t accent = 0, std::uint8_t articulation = 0) {
    DrumHit hit;
    hit.start = start;
    hit.duration = 7;  // marks hits that the test put there
    hit.kind = kind;
    hit.velocity = velocity;
    hit.accent = accent;
    hit.articulation = articulation;
    return hit;
}

}  // namespace tarvel::arranger::test
