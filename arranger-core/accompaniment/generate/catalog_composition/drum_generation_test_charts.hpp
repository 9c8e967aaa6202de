#pragma once
// Small charts for the drum generation tests and benchmark: a song of whole bars in any meter,
// one chord per bar cycling through a short progression, cut into equal sections whose levels
// differ, and the drum options a composition hands the drum generator.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "arranger-core/accompaniment/generate/engine/generation_options.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "base-core/invariant.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger::drum_charts {

// What a chart is made of.
struct ChartShape {
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    float tempo = 120.0f;
    std::uint64_t bars = 4;
    std::uint64_t sections = 1;
    std::uint16_t ticks_per_quarter = 960;
};

// The song of `shape`: bar b holds one chord of a four-chord loop; sections split the bars evenly
// (the last takes the rest) with levels 10, 8, 9, 7, ...
inline sequencer::Song chart_song(const ChartShape& shape) {
    constexpr std::array<const char*, 4> symbols = {"C", "Am", "F", "G7"};
    sequencer::Song song;
    song.name = "drum chart";
    song.tempo = shape.tempo;
    song.time_signature = {shape.numerator, shape.denominator};
    song.ticks_per_quarter = shape.ticks_per_quarter;
    const std::uint64_t bar = std::uint64_t{shape.numerator} * shape.ticks_per_quarter * 4 /
                              shape.denominator;
    song.length_ticks = bar * shape.bars;
    for (std::uint64_t b = 0; b < shape.bars; ++b) {
        sequencer::ChordEvent chord;
        chord.id = fmt::format("chord-{}", b + 1);
        chord.source = "user";
        chord.start_tick = b * bar;
        chord.length_ticks = bar;
        (void)sequencer::set_chord_symbol(chord, symbols[b % symbols.size()]);
        song.chords.push_back(std::move(chord));
    }
    const std::uint64_t sections = std::clamp<std::uint64_t>(shape.sections, 1, shape.bars);
    const std::uint64_t bars_per_section = shape.bars / sections;
    for (std::uint64_t s = 0; s < sections; ++s) {
        const std::uint64_t first = s * bars_per_section;
        const std::uint64_t end = s + 1 == sections ? shape.bars : first + bars_per_section;
        constexpr std::array<std::uint8_t, 4> levels = {10, 8, 9, 7};
        song.sections.push_back(sequencer::Section{
            .id = fmt::format("section-{}", s + 1),
            .label = std::string(1, static_cast<char>('A' + s % 26)),
            .start_tick = first * bar,
            .end_tick = end * bar,
            .weight = 1.0f,
            .velocity_level = levels[s % levels.size()],
        });
    }
    return song;
}

// The indices of every chord of the song (all chart chords parse).
inline std::vector<std::size_t> all_chord_indices(const sequencer::Song& song) {
    std::vector<std::size_t> indices(song.chords.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    return indices;
}

// The drum options of a fresh composition: default options with `edit` applied, validated, then
// narrowed to the drum part as the policy step does.
template <typename Edit>
GenerationOptions drum_options_with(Edit edit) {
    GenerationOptions options = default_generation_options();
    edit(options);
    const auto resolved = validate_generation_options(options);
    if (!resolved) base::invariant_failure(format_generation_error(resolved.error()));
    return part_generation_options(*resolved, resolved->take_offsets.drums,
                                   resolved->intensity_modes.drums, resolved->part_controls.drums);
}

inline GenerationOptions default_drum_options() {
    return drum_options_with([](GenerationOptions&) {});
}

// The tempo the drum part must stay playable at: the style's maximum, at most 320 BPM.
inline float planning_tempo(const StyleManifest& manifest) {
    return std::min(manifest.tempo.maximumBpm, 320.0f);
}

// The chart tempo moved into the style's range, as the compose entry fits a chart to a style.
inline float fitted_tempo(const StyleManifest& manifest, float tempo) {
    return std::clamp(tempo, manifest.tempo.minimumBpm, manifest.tempo.maximumBpm);
}

}  // namespace tarvel::arranger::drum_charts
