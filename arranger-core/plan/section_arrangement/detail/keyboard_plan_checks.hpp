#pragma once
// The plan's checks of its keyboard part: its clock, occurrence map and controls agree with the
// band, every section belongs where its settings say, and the whole part projects playably.

#include <expected>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"

namespace tarvel::arranger {

// Nothing to check without a keyboard part; else the first failing rule as an InvalidSong error.
[[nodiscard]] std::expected<void, GenerationError> check_keyboard_part(const AccompanimentPlan& plan);

}  // namespace tarvel::arranger
