#pragma once
// The planning entry for a style without explicit playing modes: one chosen voicing per chord of
// the chart, strokes from the strum pattern vocabulary, notes swept and gated at the style's
// maximum tempo, and the record verified and proved again before it is returned.

#include <expected>

#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "arranger-core/style/options/guitar_setup.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

[[nodiscard]] std::expected<GuitarPerformance, GuitarError> plan_guitar_part(const sequencer::Song& song,
                                                                             const StyleManifest& manifest,
                                                                             const GuitarSetup& setup);

}  // namespace tarvel::arranger
