#pragma once
// Where drum fills go and how one fill is laid into the drum part: a fill ends just before a
// boundary (a phrase end inside a section, or the section's end), replaces the time-keeping hits it
// runs over and is shaped by the style's drum program and the drum options.

#include <cstdint>
#include <functional>
#include <vector>

#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/records/drum_hit.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// One fill to plan: it ends just before `boundary`, which lies after the section's start.
struct FillRequest {
    sequencer::Section section;
    std::uint64_t boundary = 0;
    std::uint64_t beat_length = 0;  // ticks: the song's tpq, or the chart pulse length

    bool operator==(const FillRequest&) const = default;
};

// Maps a straight tick onto a chart clock (a tick of the song); chart-meter composition supplies
// it so that aligned fill strokes follow the chart's pulse instead of the style's swing.
using FillPositionMap = std::function<std::uint64_t(std::uint64_t)>;

// Appends the fills of every section to `hits`, in section order: seeded phrase-end fills inside a
// section and always one at its end. Nothing when the options' fill level is 0 or below.
void place_section_fills(const sequencer::Song& song, const EngineSettings& engine,
                         const GenerationOptions& drum_options, std::vector<DrumHit>& hits);

// Plans one fill ending at the request's boundary: removes the hits it replaces and appends its
// strokes (unsorted). An empty `position_map` means none.
void plan_fill_with_policy(const sequencer::Song& song, const EngineSettings& engine,
                           const GenerationOptions& drum_options, std::vector<DrumHit>& hits,
                           const FillRequest& request, const FillPositionMap& position_map);
// The same on a cover built once for all the fills of a part.
void plan_fill_with_policy(const SongCover& cover, const EngineSettings& engine, const GenerationOptions& drum_options,
                           std::vector<DrumHit>& hits, const FillRequest& request, const FillPositionMap& position_map);

// The drum take offset carried in resolved drum options: base seed minus the fixed base seed.
[[nodiscard]] constexpr std::uint64_t drum_seed_offset(const GenerationOptions& drum_options) {
    return drum_options.base_seed - generation_base_seed;
}

}  // namespace tarvel::arranger
