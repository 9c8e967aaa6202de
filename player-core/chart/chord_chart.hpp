#pragma once
// The chord-chart grid: the text a user types ("G | D/F# | Em C | D") becomes a validated Song on a
// fixed 4/4 grid of 960 ticks per quarter. Bars are split at "|" (or, without any "|", every word
// is a bar); a bar of one to four chords divides its four quarters as 4, 2+2, 2+1+1 or 1+1+1+1.
// Every failure is a finished text for the status line.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "sequencer-core/model/song.hpp"

namespace tarvel::player {

inline constexpr std::size_t max_chart_bytes = 2048;
inline constexpr std::size_t max_chart_bars = 32;
inline constexpr std::size_t max_chord_symbol_bytes = 48;
inline constexpr std::uint16_t min_chart_bpm = 40;
inline constexpr std::uint16_t max_chart_bpm = 220;
// The grid's resolution: the song model's own for a new song.
inline constexpr std::uint16_t chart_ticks_per_quarter = 960;

// What a bar needs to lay its chords: the ticks already used, the bar length, the chord every new
// chord is copied from, the grid's resolution and the chords so far.
struct ChartState {
    std::uint64_t ticks_used = 0;
    std::uint64_t bar_ticks = 3840;
    sequencer::ChordEvent template_chord;
    std::uint16_t ticks_per_quarter = 960;
    std::vector<sequencer::ChordEvent> chords;
};

// The song of a chart at a tempo of 40..=220 BPM.
[[nodiscard]] std::expected<sequencer::Song, std::string> parse_chord_chart(std::string_view text, std::uint16_t bpm);

// How long a chart's song is, without the song.
struct ChartMeasure {
    std::uint64_t length_ticks = 0;
    std::uint16_t ticks_per_quarter = chart_ticks_per_quarter;
};

// The length parse_chord_chart's song would have, or its error text, found by reading each chord
// symbol once and building nothing: what a document check needs of its charts.
[[nodiscard]] std::expected<ChartMeasure, std::string> measure_chord_chart(std::string_view text, std::uint16_t bpm);

// Appends one bar's chords to `state` and advances its ticks; on failure nothing is appended.
[[nodiscard]] std::expected<void, std::string> parse_chart_measure(std::string_view bar, ChartState& state);

}  // namespace tarvel::player
