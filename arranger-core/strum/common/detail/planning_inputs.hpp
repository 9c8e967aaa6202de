#pragma once
// The gate in front of both planning entries: the song within the planner's capacity and valid,
// the style manifest valid (both reported as song input, as the user reads them), the setup valid.

#include <expected>

#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "arranger-core/style/options/guitar_setup.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The validated setup, or the first failing check's error.
[[nodiscard]] std::expected<GuitarSetup, GuitarError> validate_planning_inputs(const sequencer::Song& song,
                                                                               const StyleManifest& manifest,
                                                                               const GuitarSetup& setup);

}  // namespace tarvel::arranger
