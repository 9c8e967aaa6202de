#pragma once
// The legacy embellisher: light per-bar pickup strokes for styles that have neither a phrase recipe
// nor a catalog recipe, so their engine grooves do not repeat bar after bar unchanged.

#include <vector>

#include "arranger-core/records/drum_hit.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// Appends the pickup strokes of the whole song to `hits`; later bars see the strokes added before.
void embellish_drum_part(const sequencer::Song& song, const EngineSettings& engine,
                         const GenerationOptions& drum_options, std::vector<DrumHit>& hits);

}  // namespace tarvel::arranger
