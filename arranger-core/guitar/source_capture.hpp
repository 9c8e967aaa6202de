#pragma once
// A song's guitar is planned once per source section and reused wherever the performance plays
// that section. The capture walks the performed occurrences, plans (or, under the guitar lock,
// takes over from the previous plan) one part per distinct section with that section's own
// settings, and proves the boundaries between sections played one after another. Every refusal is
// a whole sentence for the user; nothing is kept from a refused capture.

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "sequencer-core/model/song.hpp"
#include "sequencer-core/timing/compiled_performance.hpp"

namespace tarvel::arranger {

// Whether the performed song carries played guitar (comping) controls.
enum class PlayedGuitarControls : bool { Absent = false, Present = true };

// The two maps filled together, keyed by source section: what the plan stores, and what the strum
// planner composes the song's part from.
struct GuitarSourceCaptures {
    std::map<std::string, GuitarSourceCapture> captures;
    CanonicalGuitarSourceMap sources;
};

// One capture per distinct source section in occurrence order, or the text of the first refusal.
[[nodiscard]] std::expected<GuitarSourceCaptures, std::string> capture_guitar_source(
    const sequencer::Song& song, const sequencer::PerformedSong& performed, const BandSettings& global,
    const BandSettingsMap& settings, PlayedGuitarControls played, const std::optional<AccompanimentPlan>& previous);

}  // namespace tarvel::arranger
