#pragma once
// The bass line of a built-in style: positions from the style's bass cells (displaced with the kick
// so bass and kick stay locked), a pitch per position from the sounding chord, touch-dependent
// velocities and lengths, chromatic approaches and a smoothed line for walking styles. Also the
// placement pass that every generated bass line goes through (humanised timing, velocity jitter,
// order, legato trimming) and the connected-note extension of the catalog styles.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "arranger-core/generate/catalog_composition/composition_clock.hpp"
#include "arranger-core/generate/catalog_composition/drum_rendering.hpp"
#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/records/catalog_style_profile.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The flag of a bass position: a cell of the style's pattern, or a note added by the variation.
inline constexpr std::uint8_t bass_position_pattern = 0;
inline constexpr std::uint8_t bass_position_variation = 1;

// Tick -> flag; ordered so that positions are visited in time and a tick holds one note.
using BassPositionSet = std::map<std::uint64_t, std::uint8_t>;

// The most positions one catalog bass line may hold.
inline constexpr std::uint64_t max_catalog_bass_notes = 65536;

// The register the catalog bass chooses its notes in (E1 up to F#2).
inline constexpr std::uint8_t lowest_catalog_bass_note = 28;
inline constexpr std::uint8_t highest_catalog_bass_note = 54;

// How a bass program (`styleCodeA`) shapes its notes: how much low intensity shortens them and how
// strongly accents stand out.
struct BassProgramTouch {
    float length_tightening = 0.14f;
    float accent_contrast = 0.18f;

    bool operator==(const BassProgramTouch&) const = default;
};

// The row of bass program 1..=7; any other code gets the default row.
[[nodiscard]] BassProgramTouch bass_program_touch(std::uint8_t style_code_a);

// The catalog bass line of the style's catalog recipe over `grid`, ordered by start with one note
// per start tick. Fails with the note limit's text (as InvalidOptions) or the walking re-voicing's
// error (as Bass). A style without a catalog recipe is the invariant failure "catalog branch".
[[nodiscard]] std::expected<std::vector<BassEvent>, GenerationError> compose_catalog_bass(
    const sequencer::Song& song, const EngineSettings& engine, const GenerationOptions& bass_options,
    const MeasureGrid& grid);

// Where the bass plays: the pattern cells kept at the bass pattern level, displaced within their
// chord, plus the seeded variation notes and (for downbeat styles) the chord starts. Fails with
// "catalog composition supports at most 65536 bass notes".
[[nodiscard]] std::expected<BassPositionSet, std::string> place_catalog_bass_positions(
    const sequencer::Song& song, const EngineSettings& engine, const GenerationOptions& bass_options,
    const MeasureGrid& grid);

// The two variation cells of a four-measure group: an early one (beats 1½..2½) and a late one
// (beats 3½..4½), in the order the level plays them. `parity` is (measure / 2) mod 2.
[[nodiscard]] std::array<PatternCell, 2> bass_variation_cells(std::uint8_t style, std::uint64_t seed,
                                                              std::uint64_t group, std::uint64_t parity,
                                                              PatternLevel pattern_level);

// The note of `pitch_class` in 28..=54 nearest to `previous` (the lower one on a tie).
[[nodiscard]] std::uint8_t nearest_bass_note(std::uint8_t previous, std::uint8_t pitch_class);

// Keeps the first note of each start tick and lets each ring its share (`bass_length_percent`,
// tightened at low intensity) of the distance to the next note, never past its chord.
void set_catalog_bass_lengths(const sequencer::Song& song, const CatalogStyleProfile& profile,
                              const BassProgramTouch& touch, float intensity, std::vector<BassEvent>& events);

// The placement pass of every generated bass line: humanised starts (kept inside their chord),
// velocity jitter, order by start then pitch, overlaps trimmed to legato, and for catalog styles
// the connected-note extension.
void place_bass_line(const sequencer::Song& song, const EngineSettings& engine, const GenerationOptions& bass_options,
                     std::vector<BassEvent>& events);

// The same pass for a bass line composed on a chart's measures: starts are humanised on the chart
// grid of `chart_song` instead of the song's beat.
void place_chart_bass_line(const sequencer::Song& song, const EngineSettings& engine,
                           const GenerationOptions& bass_options, std::vector<BassEvent>& events,
                           const MeasureGrid& chart_grid, const sequencer::Song& chart_song);

// Connected (articulation 6) and sustained (7) notes ring on until just before the next note when
// it lies in the same chord and section: 8 ms or 4 ms before it, plus up to 4 ms at low intensity.
void extend_connected_bass_notes(const sequencer::Song& song, float intensity, std::vector<BassEvent>& events);

// The bass events carried onto `target` exactly as remap_drum_hits carries drum hits: spans
// mapped (dropped when not carried), chord ids renamed, section and level looked up again.
[[nodiscard]] std::vector<BassEvent> remap_bass_events(std::span<const BassEvent> events,
                                                       const DrumSpanMapping& mapping, const sequencer::Song& target);

}  // namespace tarvel::arranger
