#pragma once
// The catalogue road from a song, a built-in style and a guitar setup to an admitted guitar part:
// inputs checked, strokes planned per bar, one voicing per chord chosen by the shared material
// search, strokes laid out into notes and touch, and the witness computed and proved again.

#include <cstdint>
#include <expected>
#include <optional>

#include "arranger-core/strum/catalog/score/lane.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "arranger-core/style/options/guitar_setup.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The guitar capture's entry: a song with played comping controls is planned on its controlled lane.
[[nodiscard]] std::expected<GuitarPerformance, GuitarError> plan_catalog_guitar(const sequencer::Song& song,
                                                                                const StyleManifest& manifest,
                                                                                const GuitarSetup& setup,
                                                                                std::uint32_t revision,
                                                                                std::uint8_t chart_pulse);

// The builder itself; with a lane, `song` is the lane's song.
[[nodiscard]] std::expected<GuitarPerformance, GuitarError> build_catalog_guitar_score(
    const sequencer::Song& song, const StyleManifest& manifest, const GuitarSetup& setup, std::uint8_t meter_factor,
    const ControlledLane* lane, std::uint32_t revision, std::uint8_t chart_pulse);

}  // namespace tarvel::arranger
