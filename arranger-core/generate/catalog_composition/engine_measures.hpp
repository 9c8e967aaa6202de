#pragma once
// The engine's measures: the song cut into bars (split where sections begin and end), the chords
// grouped by the bar they start in, and the sections as phrases of chord spans in seconds. The
// engine bass and the engine drums both walk the song this way, so their phrases line up.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// One chord of the song in seconds: its symbol text and its span.
struct ChordSpanSeconds {
    std::string symbol;
    float start_seconds = 0.0f;
    float end_seconds = 0.0f;

    bool operator==(const ChordSpanSeconds&) const = default;
};

// A measure on the tick timeline, half-open.
struct MeasureTicks {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;

    bool operator==(const MeasureTicks&) const = default;
};

// The chords one measure received, in the order they were given.
struct MeasureChords {
    std::size_t measure_index = 0;
    std::vector<ChordSpanSeconds> chords;

    bool operator==(const MeasureChords&) const = default;
};

// One section as the engine plays it: its label, the measures the walk gave it (the first one's
// index and their count), its span in seconds, its level class and the chord spans of its measures.
struct EnginePhrase {
    std::string label;
    std::uint64_t first_measure = 0;
    std::uint64_t measure_count = 0;
    float start_seconds = 0.0f;
    float end_seconds = 0.0f;
    std::uint8_t level_class = 9;
    std::vector<ChordSpanSeconds> spans;

    bool operator==(const EnginePhrase&) const = default;
};

// The whole walk: the phrases in section order, and the chord spans no section took.
struct EngineMeasures {
    std::vector<EnginePhrase> phrases;
    std::vector<ChordSpanSeconds> free_spans;

    bool operator==(const EngineMeasures&) const = default;
};

// A tick in seconds at the song tempo: tick / ticks_per_quarter x 60 / tempo in 32-bit floats.
[[nodiscard]] float ticks_to_seconds(const sequencer::Song& song, std::uint64_t tick);

// Seconds back to ticks: 0 for a value that is not positive and finite, else rounded and at most
// the song length.
[[nodiscard]] std::uint64_t seconds_to_ticks(const sequencer::Song& song, float seconds);

// The symbol and the span in seconds of the song's chord `chord_index` (which must exist).
[[nodiscard]] ChordSpanSeconds chord_span_seconds(const sequencer::Song& song, std::size_t chord_index);

// For each measure in order, the chords not yet taken whose start lies inside it, in the given
// order; measures that receive none are left out. Each chord is taken at most once.
[[nodiscard]] std::vector<MeasureChords> group_chords_by_measure(const sequencer::Song& song,
                                                                 std::span<const MeasureTicks> measures,
                                                                 std::span<const std::size_t> chord_indices);

// A section's velocity level as a level class (0, 1, 2, 2, 3, ..., 9 for levels 0..=10; higher
// levels count as 10).
[[nodiscard]] std::uint8_t section_level_class(std::uint8_t velocity_level);

// The engine measure walk of a validated song over the listed chords (indices into its chords):
// every section in list order becomes a phrase holding the chords that start in its bars; the
// chords no section holds are the free spans, in bar order.
[[nodiscard]] EngineMeasures walk_engine_measures(const sequencer::Song& song,
                                                  std::span<const std::size_t> chord_indices);

}  // namespace tarvel::arranger
