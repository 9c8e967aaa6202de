#pragma once
// The bass side of a phrase recipe: thins the line, re-picks passing pitches from the chord, adds
// seeded answer notes, resolves approach notes and, for the jazz recipes, re-voices the whole line
// as a walking line.

#include <cstdint>
#include <expected>
#include <vector>

#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// Applies the style's phrase recipe to `line` in place; nothing without a recipe. Fails only when
// the walking re-voicing does (its error as `GenerationError::Bass`).
[[nodiscard]] std::expected<void, GenerationError> bass_phrase_motif(const sequencer::Song& song,
                                                                     const EngineSettings& engine, std::uint64_t seed,
                                                                     PatternLevel pattern_level,
                                                                     std::vector<BassEvent>& line);

// The motif's seeded answer notes, bar by bar (odd bars only, one each, at the sparse level; two
// per bar otherwise): each copies the latest note of its chord with a nearby chord tone, replacing an
// off-beat note it lands on. `line` is kept in start order; a line out of it is sorted first.
void add_answer_notes(const sequencer::Song& song, const EngineSettings& engine, std::uint64_t seed,
                      PatternLevel pattern_level, std::vector<BassEvent>& line);

}  // namespace tarvel::arranger
