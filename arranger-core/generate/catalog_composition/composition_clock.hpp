#pragma once
// The clock of catalog composition: a song cut into composition measures (a uniform grid for an
// ordinary song, or the admitted measures of a chart), pattern cells turned into ticks inside a
// measure, and the swing, humanising and half-bar tests of a tick on that clock. Pure computation
// over validated songs; failures are texts that the drum and bass composers pass on unchanged.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "arranger-core/generate/catalog_composition/engine_measures.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/records/catalog_style_profile.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "rhythm-core/feel/humanizer.hpp"
#include "sequencer-core/model/song.hpp"
#include "sequencer-core/timing/chart_meter.hpp"

namespace tarvel::arranger {

// Most bars a catalog composition (and a chart grid) is built for.
inline constexpr std::uint64_t max_composition_bars = 4096;

// One measure of the composition clock.
struct CompositionMeasure {
    std::uint64_t phased = 0;       // 1: chart measure, cells follow the running motif phase
    std::uint64_t phase_units = 0;  // chart: motif phase at the start, in eighth-beat units
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::uint64_t beat_ticks = 0;          // the beat of which a cell is one eighth
    std::uint64_t ordinal = 0;             // uniform: 0, 1, 2, ...; chart: the written bar ordinal
    std::uint64_t written_beat_ticks = 0;  // differs from beat_ticks only where eighths doubled
    std::uint8_t last = 0;                 // the last measure, or the one reaching the song end
    std::uint8_t complete = 0;             // a whole measure (chart: the last unit of a whole written bar)

    bool operator==(const CompositionMeasure&) const = default;
};

// The measures of a song. An empty list is a uniform grid whose measure i is computed from the
// uniform fields; an explicit list holds the chart's measures in start order.
struct MeasureGrid {
    std::vector<CompositionMeasure> measures;
    std::uint64_t measure_length = 0;  // uniform measure length in ticks
    std::uint64_t beat_ticks = 0;      // uniform beat ticks
    std::uint64_t measure_count = 0;

    bool operator==(const MeasureGrid&) const = default;
};

// Whether a chart grid counts the beat of an eighth-note measure as a quarter (the bass grid does,
// so that its cells keep the tempo feel of the written quarter).
enum class EighthBeats : std::uint8_t { Written, Doubled };

// One produced pattern position: its tick and its cell (on a uniform measure the cell counted
// through the measure's four-beat groups, on a chart measure the cell within its pattern bar).
struct PatternTick {
    std::uint64_t tick = 0;
    std::uint64_t cell = 0;

    bool operator==(const PatternTick&) const = default;
};

// The uniform grid of a song's initial meter; compound meters count dotted beats, 2/4 and 3/8
// join bars so that a four-beat pattern fits. "catalog composition supports at most 4096 bars".
[[nodiscard]] std::expected<MeasureGrid, std::string> uniform_measure_grid(const sequencer::Song& song);

// The measures of a chart whose written bars the chart-meter policy admits, the motif phase
// running across them; `revision` and `pulse` go to admit_chart_meter.
[[nodiscard]] std::expected<MeasureGrid, std::string> chart_measure_grid(const sequencer::Song& song,
                                                                         std::uint32_t revision,
                                                                         sequencer::SwingFeel pulse,
                                                                         EighthBeats eighths);

// Measure i of the grid; an index past an explicit list falls back to the uniform formula.
[[nodiscard]] CompositionMeasure measure_by_ordinal(const MeasureGrid& grid, std::uint64_t index);

// The measure holding the tick (on an explicit list the first measure for a tick before it).
[[nodiscard]] CompositionMeasure measure_at_tick(const MeasureGrid& grid, std::uint64_t tick);

// The ticks that pattern cells produce inside a measure, in production order: a uniform measure
// repeats the four-beat pattern through its groups and cuts it at the measure end; a chart measure
// continues the pattern from its motif phase.
[[nodiscard]] std::vector<PatternTick> expand_pattern_cells(const CompositionMeasure& measure,
                                                            std::uint64_t pattern_bars,
                                                            std::span<const PatternCell> cells);

// The motif position of a tick in eighth-beat units (chart: counted from the chart start).
[[nodiscard]] std::uint64_t phase_units_at(const CompositionMeasure& measure, std::uint64_t tick);

// True when the tick lies on a two-beat boundary of the clock.
[[nodiscard]] bool on_half_bar(const CompositionMeasure& measure, std::uint64_t tick);

// The tick swung by the style's groove feel: as the engine swings song ticks on a uniform measure,
// inside the measure by its written beat on a chart measure. The tick itself when nothing applies.
[[nodiscard]] std::uint64_t catalog_swing_tick(const MeasureGrid& grid, const sequencer::Song& song,
                                               const EngineSettings& settings, std::uint64_t tick);

// The humanised start of a tick, kept inside its measure, chord and section; ticks on a beat or a
// chord or section start, and ticks in very narrow windows, stay where they are.
[[nodiscard]] std::uint64_t catalog_humanized_tick(const MeasureGrid& grid, const sequencer::Song& song,
                                                   const rhythm::Humanizer& humanizer, std::uint64_t tick);
// The same on a cover built once for a whole part.
[[nodiscard]] std::uint64_t catalog_humanized_tick(const MeasureGrid& grid, const SongCover& cover,
                                                   const rhythm::Humanizer& humanizer, std::uint64_t tick);

// The engine's measure walk over the listed chords (indices into the song's chords), collected
// for the engine bass, which reads the same bars as the catalog clock's other users.
[[nodiscard]] EngineMeasures collect_engine_measures(const sequencer::Song& song,
                                                     std::span<const std::size_t> chord_indices);

}  // namespace tarvel::arranger
