#pragma once
// The drum side of a phrase recipe: thins and recolours the generated drum part and adds one to
// three seeded motif strokes per bar, so a compatibility style sounds like its genre's phrasing.

#include <vector>

#include "arranger-core/accompaniment/generate/catalog_composition/drum_hit.hpp"
#include "arranger-core/accompaniment/generate/engine/generation_options.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// Applies the style's phrase recipe to `hits` in place (motif strokes are appended); nothing
// without a recipe.
void drum_phrase_motif(const sequencer::Song& song, const EngineSettings& engine,
                       const GenerationOptions& drum_options, std::vector<DrumHit>& hits);

}  // namespace tarvel::arranger
