#pragma once
// Charts for the generator tests and benchmarks: whole bars in any meter, a chord progression laid
// over them (one or two chords a bar; a label that does not parse stays a free label), and equal
// sections with differing levels; the bass and drum options a composition hands the generators,
// and the tempi a drum part is planned at.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "base-core/invariant.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger::test_charts {

inline constexpr std::array<std::string_view, 8> default_progression = {"C",     "Am7", "Dm7",   "G7",
                                                                        "Fmaj7", "G/B", "Em7b5", "A7"};

// The product's default chart text "G | D/F# | Em C | D", repeated to `bars` bars.
inline std::string default_chart_text(std::size_t bars) {
    constexpr std::string_view phrase[] = {"G", "D/F#", "Em C", "D"};
    std::string chart;
    for (std::size_t i = 0; i < bars; ++i) {
        if (i != 0) chart += " | ";
        chart += phrase[i % 4];
    }
    return chart;
}

// What a chart is made of.
struct ChartShape {
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    float tempo = 120.0f;
    std::uint64_t bars = 4;
    std::uint64_t chords_per_bar = 1;  // 1, or 2 to change chord in mid-bar
    std::uint64_t sections = 1;
    std::uint16_t ticks_per_quarter = 960;
    std::span<const std::string_view> progression = default_progression;
};

inline std::uint64_t bar_ticks(const ChartShape& shape) {
    return std::uint64_t{shape.numerator} * shape.ticks_per_quarter * 4 / shape.denominator;
}

// The song of `shape`: the progression cycles through the chord slots; sections split the bars
// evenly (the last takes the rest) with levels 10, 8, 9, 7, ...
inline sequencer::Song chart_song(const ChartShape& shape) {
    sequencer::Song song;
    song.name = "test chart";
    song.tempo = shape.tempo;
    song.time_signature = {shape.numerator, shape.denominator};
    song.ticks_per_quarter = shape.ticks_per_quarter;
    const std::uint64_t bar = bar_ticks(shape);
    song.length_ticks = bar * shape.bars;
    const std::uint64_t per_bar = std::max<std::uint64_t>(1, shape.chords_per_bar);
    const std::uint64_t slots = shape.bars * per_bar;
    for (std::uint64_t c = 0; c < slots; ++c) {
        const std::uint64_t start = c / per_bar * bar + c % per_bar * (bar / per_bar);
        const std::uint64_t end = c % per_bar + 1 == per_bar ? (c / per_bar + 1) * bar : start + bar / per_bar;
        sequencer::ChordEvent chord;
        chord.id = fmt::format("chord-{}", c + 1);
        chord.start_tick = start;
        chord.length_ticks = end - start;
        const std::string_view symbol = shape.progression[c % shape.progression.size()];
        if (!sequencer::set_chord_symbol(chord, symbol)) {
            // An unparsed label such as "N.C.": kept in the song, played by nobody.
            chord.symbol = std::string(symbol);
            chord.kind = sequencer::ChordKind::FreeLabel;
        }
        song.chords.push_back(std::move(chord));
    }
    const std::uint64_t sections = std::clamp<std::uint64_t>(shape.sections, 1, shape.bars);
    const std::uint64_t bars_per_section = shape.bars / sections;
    constexpr std::array<std::uint8_t, 4> levels = {10, 8, 9, 7};
    for (std::uint64_t s = 0; s < sections; ++s) {
        const std::uint64_t first = s * bars_per_section;
        const std::uint64_t end = s + 1 == sections ? shape.bars : first + bars_per_section;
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

// The bass options of a fresh composition: default options with `edit` applied, narrowed to the
// bass part as the policy step does.
template <typename Edit>
GenerationOptions bass_options_with(Edit edit) {
    GenerationOptions options = default_generation_options();
    edit(options);
    return part_generation_options(options, options.take_offsets.bass, options.intensity_modes.bass,
                                   options.part_controls.bass);
}

inline GenerationOptions bass_options() {
    return bass_options_with([](GenerationOptions&) {});
}

// The drum options of a fresh composition: default options with `edit` applied, validated, then
// narrowed to the drum part as the policy step does.
template <typename Edit>
GenerationOptions drum_options_with(Edit edit) {
    GenerationOptions options = default_generation_options();
    edit(options);
    const auto resolved = validate_generation_options(options);
    if (!resolved) base::invariant_failure(format_generation_error(resolved.error()));
    return part_generation_options(*resolved, resolved->take_offsets.drums, resolved->intensity_modes.drums,
                                   resolved->part_controls.drums);
}

inline GenerationOptions default_drum_options() {
    return drum_options_with([](GenerationOptions&) {});
}

// The tempo the drum part must stay playable at: the style's maximum, at most 320 BPM.
inline float planning_tempo(const StyleManifest& manifest) { return std::min(manifest.tempo.maximumBpm, 320.0f); }

// The chart tempo moved into the style's range, as the compose entry fits a chart to a style.
inline float fitted_tempo(const StyleManifest& manifest, float tempo) {
    return std::clamp(tempo, manifest.tempo.minimumBpm, manifest.tempo.maximumBpm);
}

// The chords of `song` whose symbols parse, as a composition hands them to the bass generator.
inline std::vector<sequencer::ChordEvent> supported_chords(const sequencer::Song& song) {
    std::vector<sequencer::ChordEvent> chords;
    for (const auto& chord : song.chords) {
        if (harmony::parse_chord_symbol(chord.symbol)) chords.push_back(chord);
    }
    return chords;
}

// The indices of those chords, as the drum generator takes them.
inline std::vector<std::size_t> supported_chord_indices(const sequencer::Song& song) {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < song.chords.size(); ++i) {
        if (harmony::parse_chord_symbol(song.chords[i].symbol)) indices.push_back(i);
    }
    return indices;
}

// The tempo a bass line must stay playable at: the style's maximum (at most 320 BPM), or the
// song's own tempo when that is faster.
inline float bass_planning_tempo(const StyleManifest& manifest, float song_tempo) {
    return std::max(song_tempo, std::min(manifest.tempo.maximumBpm, 320.0f));
}

}  // namespace tarvel::arranger::test_charts
