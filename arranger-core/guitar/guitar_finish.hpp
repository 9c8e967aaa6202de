#pragma once
// The captured sources become the song's one guitar part, stored in the plan with the capture it
// was composed from; the plan's settings copies go back to the user's real settings (the section
// stage planned without guitar and keyboard) and the whole plan is checked again.

#include <expected>
#include <optional>
#include <string>

#include "arranger-core/guitar/source_capture.hpp"
#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "sequencer-core/timing/compiled_performance.hpp"

namespace tarvel::arranger {

// The plan with its captured guitar, validated, or the text of the first failure; the caller's
// plans are untouched either way.
[[nodiscard]] std::expected<AccompanimentPlan, std::string> finish_guitar_part(
    const sequencer::PerformedSong& performed, const BandSettings& global, const BandSettingsMap& settings,
    PlayedGuitarControls played, GuitarSourceCaptures captured, const std::optional<AccompanimentPlan>& previous,
    AccompanimentPlan plan);

}  // namespace tarvel::arranger
