#pragma once
// The bass side of a phrase recipe: thins the line, re-picks passing pitches from the chord, adds
// seeded answer notes, resolves approach notes and, for the jazz recipes, re-voices the whole line
// as a walking line.

#include <expected>
#include <vector>

#include "arranger-core/accompaniment/generate/engine/generation_options.hpp"
#include "arranger-core/accompaniment/playability/fretboard/bass_event.hpp"
#include "arranger-core/style/assembly/generation_error.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// Applies the style's phrase recipe to `line` in place; nothing without a recipe. Fails only when
// the walking re-voicing does (its error as `GenerationError::Bass`).
[[nodiscard]] std::expected<void, GenerationError> bass_phrase_motif(const sequencer::Song& song,
                                                                     const EngineSettings& engine,
                                                                     const GenerationOptions& bass_options,
                                                                     std::vector<BassEvent>& line);

}  // namespace tarvel::arranger
