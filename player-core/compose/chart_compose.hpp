#pragma once
// The compose entry of one take: the user's chord chart and one take's settings become the whole
// validated accompaniment. The style is resolved (the scene's automatic style or a built-in one),
// the generation options are built for the session's part, the song's tempo is fitted into the
// style's range, and the band composer runs. Every failure is a finished text for the status line.

#include <expected>
#include <string>
#include <utility>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "player-core/document/document.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::player {

// The generation options of one take for the profile's part, resolved; the guitar part asks the
// strum planner whether the style has a guitar texture.
[[nodiscard]] std::expected<arranger::GenerationOptions, std::string> build_generation_options(
    const PartProfile& profile, const Settings& settings, const arranger::StyleManifest& manifest);

// The chart's song (at the chart's own tempo) and its accompaniment plan.
[[nodiscard]] std::expected<std::pair<sequencer::Song, arranger::AccompanimentPlan>, std::string>
compose_chart_accompaniment(const PartProfile& profile, const Settings& settings);

}  // namespace tarvel::player
