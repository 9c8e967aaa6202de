#pragma once
// The order in which the search walks a phrase (a looping phrase starts at its narrowest step, so
// the search repeats once per candidate of the fewest), and the up-front work estimates that refuse
// a phrase before any of its work is done.

#include <cstdint>
#include <optional>
#include <vector>

#include "fret-core/fretboard/phrase_arrangement_error.hpp"
#include "fret-core/phrase/tables/candidate_tables.hpp"

namespace tarvel::fret {

// The steps in walking order, the number of edges and the step walked first.
struct StepOrdering {
    std::vector<std::uint64_t> order;
    std::uint64_t edge_count = 0;  // N with loop, N - 1 without
    std::uint64_t start_step = 0;

    bool operator==(const StepOrdering&) const = default;
};

[[nodiscard]] StepOrdering order_phrase_steps(std::uint64_t step_count, const CandidateTables& tables, bool loop);

// Saturating estimates of each stage's evaluations.
struct EvaluationEstimates {
    std::uint64_t candidate_edges = 0;  // exactly that stage's count
    std::uint64_t path_search = 0;      // an upper bound of that stage's count
};

[[nodiscard]] EvaluationEstimates estimate_evaluations(const StepOrdering& ordering, const CandidateTables& tables);

// EvaluationsOverLimit for the first stage whose estimate exceeds its budget.
[[nodiscard]] std::optional<PhraseArrangementError> check_evaluation_estimates(const StepOrdering& ordering,
                                                                               const CandidateTables& tables,
                                                                               const ArrangementBudgets& budgets);

}  // namespace tarvel::fret
