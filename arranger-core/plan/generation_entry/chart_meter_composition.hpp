#pragma once
// Composes the drums and bass of a chord chart on its own written measures, in any meter of the
// chart-meter policy and with meter changes, for a built-in style: every written bar must be one
// the style can play; the drums take fills on the chart grid, and the bass is admitted against the
// same line composed at the style's maximum tempo. Band composition calls it for chart sections.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "arranger-core/generate/catalog_reachability/catalog_reachability.hpp"
#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"

namespace tarvel::arranger {

// The plan of one chart together with the chart's clock data and the bass admission.
struct ChartMeterComposition {
    AccompanimentPlan plan;
    std::vector<sequencer::MeterPoint> meter_points;
    std::vector<sequencer::PlaybackInstruction> instructions;
    CatalogAdmissionResult admission;
    std::uint32_t chart_meter_revision = 1;
    sequencer::SwingFeel pulse = sequencer::SwingFeel::EvenEighths;
};

// The chart's drums-and-bass plan; the chart-meter policy travels in the arguments, not the options.
[[nodiscard]] std::expected<ChartMeterComposition, GenerationError> compose_chart_meter(
    const sequencer::Song& song, const StyleId& style_id, const GenerationOptions& options,
    std::uint32_t chart_meter_revision, sequencer::SwingFeel pulse, const StyleRegistry& registry);

// Every written bar is admitted by the chart-meter policy and its composition measures are meters
// the style lists (its sampled recipe plays 5/8 in any case).
[[nodiscard]] std::expected<void, GenerationError> check_chart_meter_support(const sequencer::Song& song,
                                                                             const StyleManifest& manifest,
                                                                             std::uint32_t chart_meter_revision,
                                                                             sequencer::SwingFeel pulse);

// The captured chart source of every section arrangement (in key order), each at its section's
// start in the written song.
[[nodiscard]] std::expected<std::vector<CapturedChartSource>, GenerationError> capture_performed_chart_sources(
    const sequencer::Song& song, const std::map<std::string, SectionArrangement>& sections);

// A bass realization failure of a chart section as InvalidOptions "style {} chart bass admission
// failed: {}".
[[nodiscard]] GenerationError chart_bass_admission_error(std::string_view style_id, const BassRealizationError& error);

}  // namespace tarvel::arranger
