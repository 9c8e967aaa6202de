#pragma once
// The bass part of a chart-meter section: the catalog bass line composed on the chart's measures,
// humanised on that grid, made playable at the style's tempo ceiling and finished.

#include <expected>
#include <vector>

#include "arranger-core/generate/catalog_composition/composition_clock.hpp"
#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The bass a bass player must be able to recover between: 30 ms, leaps of an octave at most.
inline constexpr std::uint16_t chart_bass_recovery_ms = 30;
inline constexpr std::uint8_t chart_bass_max_leap = 12;

// Composes the bass of a chart-meter section over `chart_grid` with `options` resolved for the bass
// role. The first failing step's error is returned unchanged, with no partial line.
[[nodiscard]] std::expected<std::vector<BassEvent>, GenerationError> compose_chart_meter_bass(
    const sequencer::Song& song, const EngineSettings& engine, const GenerationOptions& options,
    const MeasureGrid& chart_grid, float tempo_ceiling);

}  // namespace tarvel::arranger
