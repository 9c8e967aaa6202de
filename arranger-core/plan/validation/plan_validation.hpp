#pragma once
// The one consistency check of an accompaniment plan. Every path that builds or takes back a plan
// runs it, so a plan that leaves the composer always satisfies every rule; the first failing rule
// is reported and nothing is changed.

#include <expected>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"

namespace tarvel::arranger {

// The plan's rules in their fixed order: keyboard, schema, tempo, slow practice, guitar, meter,
// resolution, options, chart pulse, rhythm capture, seeds, sampled laws, style identity, event
// bounds and arrangement spans.
[[nodiscard]] std::expected<void, GenerationError> validate_accompaniment_plan(const AccompanimentPlan& plan);

// Captured seeds stand on the right schema and name exactly the plan's section arrangements.
[[nodiscard]] std::expected<void, GenerationError> check_captured_sampled_seeds(const AccompanimentPlan& plan);

}  // namespace tarvel::arranger
