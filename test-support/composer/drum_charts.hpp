#pragma once
// The drum options a composition hands the drum generator and the tempi a part is planned at,
// beside the shared test charts.

#include <algorithm>
#include <cstdint>

#include "test-support/composer/charts.hpp"
#include "arranger-core/accompaniment/generate/options/generation_options.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger::drum_charts {

using test_charts::all_chord_indices;
using test_charts::chart_song;
using test_charts::ChartShape;

// The drum options of a fresh composition: default options with `edit` applied, validated, then
// narrowed to the drum part as the policy step does.
template <typename Edit>
GenerationOptions drum_options_with(Edit edit) {
    GenerationOptions options = default_generation_options();
    edit(options);
    const auto resolved = validate_generation_options(options);
    if (!resolved) base::invariant_failure(format_generation_error(resolved.error()));
    return part_generation_options(*resolved, resolved->take_offsets.drums,
                                   resolved->intensity_modes.drums, resolved->part_controls.drums);
}

inline GenerationOptions default_drum_options() {
    return drum_options_with([](GenerationOptions&) {});
}

// The tempo the drum part must stay playable at: the style's maximum, at most 320 BPM.
inline float planning_tempo(const StyleManifest& manifest) {
    return std::min(manifest.tempo.maximumBpm, 320.0f);
}

// The chart tempo moved into the style's range, as the compose entry fits a chart to a style.
inline float fitted_tempo(const StyleManifest& manifest, float tempo) {
    return std::clamp(tempo, manifest.tempo.minimumBpm, manifest.tempo.maximumBpm);
}

}  // namespace tarvel::arranger::drum_charts
