#pragma once
// The bass score: the bass part of a song for a style. Built-in styles take the catalog bass on the
// small-meter bass clock; every other style takes the engine bass: line notes from the line-section
// or walking generator, turned into ticks with touch-dependent lengths and velocities, approach
// notes fixed, varied by take, embellished at the full pattern level and phrased by the style's
// motif. Both paths end with bass placement; catalog lines are then made playable at the planning
// tempo.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arranger-core/generate/catalog_composition/composition_clock.hpp"
#include "arranger-core/generate/catalog_composition/engine_measures.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/generate/shared/bass_profile.hpp"
#include "arranger-core/generate/shared/line_note.hpp"
#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/strum/generation_style.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/bass_line_error.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// One row of the engine's bass styles, looked up by `styleCodeA`.
struct BassStyleProfile {
    std::uint8_t style = 0;
    std::string_view id;
    std::string_view name;
    std::uint16_t candidate_budget = 32;
    float drive = 0.85f;
    std::uint8_t tuning_kind = 0;
    std::uint8_t fret_limit = 12;

    bool operator==(const BassStyleProfile&) const = default;
};

// The row of `style`; an unknown style plays the neutral row.
[[nodiscard]] const BassStyleProfile& bass_style_profile(std::uint8_t style);

// The style's engine settings as the part generators play them: a groove override (any feel in
// the options) replaces the style's feel and silences its swing.
[[nodiscard]] EngineSettings effective_engine_settings(const EngineSettings& settings,
                                                       const std::optional<rhythm::GrooveFeel>& groove_override);

// The bass profile of a style for a song: the table row of `styleCodeA` with the song's tempo,
// meter, the effective groove and swing, the drive scaled by the bass intensity and the note rate
// of the style and the bass pattern level.
[[nodiscard]] BassProfile build_bass_profile(const sequencer::Song& song, const EngineSettings& settings,
                                             PatternLevel pattern_level);

// The line notes of every span of every phrase (at the phrase's level class), then of the free
// spans (level 10), sorted; bass style 3 also refines its approach notes on the neck.
[[nodiscard]] std::expected<std::vector<LineNote>, BassLineError> compose_line_bass(const EngineMeasures& measures,
                                                                                    const BassProfile& profile);

// Line notes as bass events on the song's ticks, in line order: each takes its chord and section,
// a length shortened by the style's touch at low intensity (never past its chord) and a velocity
// from its level, the section's level and the intensity.
[[nodiscard]] std::vector<BassEvent> bass_events_from_line(const sequencer::Song& song, std::span<const LineNote> line,
                                                           std::uint8_t style, float intensity);

// An approach note that ends (nearly) where a root begins takes the root's chromatic neighbour
// nearer to its own pitch (the lower one on a tie).
void fix_approach_notes(std::vector<BassEvent>& events);

// The bass part of `song` for `style`. `supported_chords` are the song's chords whose symbols
// parse; `bass_options` are the bass part's options; `planning_tempo` is the tempo catalog lines
// must be playable at.
[[nodiscard]] std::expected<std::vector<BassEvent>, GenerationError> compose_bass_score(
    const sequencer::Song& song, std::span<const sequencer::ChordEvent> supported_chords, const GenerationStyle& style,
    const GenerationOptions& bass_options, float planning_tempo);

// The catalog bass clock: the song's uniform grid with its beat doubled up to at least a quarter,
// and, for bars shorter than a quarter, measures of lcm(4 beats, bar) so bass cells stay whole.
[[nodiscard]] std::expected<MeasureGrid, std::string> small_meter_bass_clock(const sequencer::Song& song);

// Whether a chord starting at `tick` may take a bass cell: always when a bar is at least a
// quarter, else only on the grid's beats.
[[nodiscard]] bool is_bass_cell_boundary(const sequencer::Song& song, const MeasureGrid& grid, std::uint64_t tick);

// The samba's swung pickup: under a swing or triplet feel a bass tick three quarters into a beat
// moves a quarter beat earlier, staying inside its chord. Every other style and tick is unchanged.
[[nodiscard]] std::uint64_t place_swung_pickup(const sequencer::Song& song, std::optional<BuiltinStyle> catalog_style,
                                               const EngineSettings& settings, const CompositionMeasure& measure,
                                               std::uint64_t tick);
// The same on a cover built once for a whole part.
[[nodiscard]] std::uint64_t place_swung_pickup(const SongCover& cover, std::optional<BuiltinStyle> catalog_style,
                                               const EngineSettings& settings, const CompositionMeasure& measure,
                                               std::uint64_t tick);

}  // namespace tarvel::arranger
