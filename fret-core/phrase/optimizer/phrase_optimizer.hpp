#pragma once
// The two ways to arrange a fretboard phrase: a constrained phrase arranged on voice-leading costs
// alone, and a shared phrase whose moves must also pass the caller's physical transition check.
// Both are exact: the cheapest plan with fixed tie-breaks, or an error and nothing else.

#include <cstdint>
#include <expected>
#include <vector>

#include "fret-core/fretboard/phrase_arrangement_error.hpp"
#include "fret-core/phrase/plan/phrase_plan.hpp"
#include "fret-core/phrase/tables/candidate_tables.hpp"
#include "fret-core/phrase/transition/transition_costs.hpp"

namespace tarvel::fret {

// Without a transition check.
[[nodiscard]] std::expected<PhrasePlan, PhraseArrangementError> arrange_constrained_phrase(
    const std::vector<PhraseStep>& steps, const ArrangementBudgets& budgets, std::uint64_t step_limit);

// Every move, and a looping one-step phrase's repetition, must pass `check`.
[[nodiscard]] std::expected<PhrasePlan, PhraseArrangementError> arrange_phrase_shared(
    const std::vector<PhraseStep>& steps, const ArrangementBudgets& budgets, const TransitionCheck& check,
    std::uint64_t step_limit);

}  // namespace tarvel::fret
