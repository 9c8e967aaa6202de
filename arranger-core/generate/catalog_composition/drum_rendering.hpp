#pragma once
// Turns drum decisions into finished hits: the catalog note map of a built-in style, or the groove
// events of a style without a catalog recipe, become DrumHits with velocities shaped by the section
// level, the part intensity and the drum program's accent contrast, and lengths shortened by its
// shortening depth. Hits can also be carried onto another song's clock.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arranger-core/generate/catalog_composition/drum_generation.hpp"
#include "arranger-core/generate/groove/groove_clocking.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/records/drum_hit.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The hits of a catalog note map, in map order (tick, then kind), on `grid`'s swing.
[[nodiscard]] std::vector<DrumHit> render_catalog_drum_hits(const DrumNoteMap& notes, const sequencer::Song& song,
                                                            const EngineSettings& engine, const MeasureGrid& grid,
                                                            std::uint8_t style, const CatalogStyleProfile& profile,
                                                            float intensity);

// The groove clocking state of a style without a catalog recipe: the program row of `styleCodeB`
// with the song's tempo and meter and the style's subdivision, swing, feel and intensity.
[[nodiscard]] DrumProgramState engine_drum_program_state(const sequencer::Song& song, const EngineSettings& engine,
                                                         PatternLevel level);

// One groove event as a hit of `song`.
[[nodiscard]] DrumHit groove_event_hit(const GrooveEvent& event, const sequencer::Song& song,
                                       const EngineSettings& engine, const GenerationOptions& drum_options);
// The same on a cover built once for a run of events.
[[nodiscard]] DrumHit groove_event_hit(const GrooveEvent& event, const SongCover& cover, const EngineSettings& engine,
                                       const GenerationOptions& drum_options);

// The hits of a style without a catalog recipe, walking the chords `chord_indices` of `song` by
// section; a failed segment fails the whole part with its text.
[[nodiscard]] std::expected<std::vector<DrumHit>, GenerationError> convert_engine_drum_events(
    const sequencer::Song& song, const EngineSettings& engine, const GenerationOptions& drum_options,
    std::span<const std::size_t> chord_indices);

// A tick span as a clock mapping carries it.
struct MappedSpan {
    std::uint64_t start = 0;
    std::uint64_t duration = 1;

    bool operator==(const MappedSpan&) const = default;
};

// How hits move onto another clock: the span map (none = the span does not survive) and the chord
// ids of the source song renamed to the target's.
struct DrumSpanMapping {
    std::function<std::optional<MappedSpan>(std::uint64_t start, std::uint64_t duration)> map_span;
    std::map<std::string, std::string> chord_ids;
};

// The hits carried onto `target`: spans mapped (dropped when not carried), chord ids renamed,
// section and level looked up again at the new start; order kept.
[[nodiscard]] std::vector<DrumHit> remap_drum_hits(std::span<const DrumHit> hits, const DrumSpanMapping& mapping,
                                                   const sequencer::Song& target);

}  // namespace tarvel::arranger
