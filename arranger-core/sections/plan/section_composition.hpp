#pragma once
// Each source section is composed as a song of its own, in chart mode (on its written meters under
// an explicit pulse policy) or in slow-practice mode (at a practice tempo). This module holds both
// compositions, the chart clock a chart section plan carries and its check against the song, and
// the cut of one occurrence's segment out of a plan. Every plan it returns has been validated.

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// A chart section's plan; a locked section keeps the reference plan's locked parts.
[[nodiscard]] std::expected<AccompanimentPlan, GenerationError> compose_chart_section(
    const sequencer::Song& song, const StyleManifest& manifest, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& reference);

// A slow-practice section's plan: composed at the style's minimum tempo when the song is slower and
// practice is requested, returned at the song's own tempo.
[[nodiscard]] std::expected<AccompanimentPlan, GenerationError> compose_slow_practice_section(
    bool practice, const sequencer::Song& song, const StyleManifest& manifest, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& reference);

// The plan with a new chart clock capture (the song's meter points and `sources`), proved.
[[nodiscard]] std::expected<AccompanimentPlan, GenerationError> attach_chart_clock_capture(
    const AccompanimentPlan& plan, const sequencer::Song& song,
    const std::map<std::string, CapturedChartSource>& sources);

// The capture is the plan's and matches the performed song's clock and played controls.
[[nodiscard]] std::expected<void, GenerationError> check_chart_clock_capture(const ChartClockCapture& capture,
                                                                             const AccompanimentPlan& plan,
                                                                             const sequencer::Song& performed_song);

// One occurrence's part of a plan, on its own timeline from 0, with its section's settings.
[[nodiscard]] std::expected<AccompanimentPlan, GenerationError> extract_plan_segment(
    const AccompanimentPlan& plan, const SectionOccurrence& occurrence);

}  // namespace tarvel::arranger
