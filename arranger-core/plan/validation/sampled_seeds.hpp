#pragma once
// A plan can capture the seed pair of every source section so that a later composition that locks
// a part keeps that part's seed while an unlocked part takes a fresh one.

#include <expected>
#include <optional>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"

namespace tarvel::arranger {

// The plan with its captured seeds and the schema they stand on, validated. A locked section takes
// its locked seeds from the previous plan, which must have planned it on the same clock.
[[nodiscard]] std::expected<AccompanimentPlan, GenerationError> capture_sampled_seeds(
    AccompanimentPlan plan, const std::optional<AccompanimentPlan>& previous);

}  // namespace tarvel::arranger
