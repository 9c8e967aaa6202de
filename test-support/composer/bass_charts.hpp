#pragma once
// The bass options a composition hands the bass generator, beside the shared test charts.

#include "arranger-core/accompaniment/generate/options/generation_options.hpp"
#include "test-support/composer/charts.hpp"

namespace tarvel::arranger::bass_charts {

using test_charts::bar_ticks;
using test_charts::chart_song;
using test_charts::ChartShape;
using test_charts::default_progression;

// The bass options of a fresh composition: default options with `edit` applied, narrowed to the
// bass part as the policy step does.
template <typename Edit>
GenerationOptions bass_options_with(Edit edit) {
    GenerationOptions options = default_generation_options();
    edit(options);
    return part_generation_options(options, options.take_offsets.bass, options.intensity_modes.bass,
                                   options.part_controls.bass);
}

inline GenerationOptions bass_options() {
    return bass_options_with([](GenerationOptions&) {});
}

}  // namespace tarvel::arranger::bass_charts
