/*
 * Decides where the walk over a phrase begins and predicts how much work it will take. The
 * ordering from order_phrase_steps feeds estimate_evaluations, which multiplies the candidate
 * counts of neighbouring steps, and check_evaluation_estimates compares the totals with the
 * budgets. Sums and products saturate, so the estimate for a huge phrase stays huge instead of
 * wrapping to a small number.
 */
#include "fret-core/phrase/layout/step_ordering.hpp"

#include "base-core/checked_math.hpp"

namespace tarvel::fret {

namespace {

std::uint64_t eligible_count(const CandidateTables& tables, std::uint64_t step) {
    return tables.steps[step].eligible.size();
}

}  // namespace

StepOrdering order_phrase_steps(std::uint64_t step_count, const CandidateTables& tables, bool loop) {
    StepOrdering ordering;
    // Leaving early keeps step_count - 1 from wrapping around for an empty phrase.
    if (step_count == 0) return ordering;
    if (loop) {
        for (std::uint64_t s = 1; s < step_count; ++s) {
            // Strictly less keeps the first of equally narrow steps.
            if (eligible_count(tables, s) < eligible_count(tables, ordering.start_step)) {
                ordering.start_step = s;
            }
        }
        ordering.edge_count = step_count;
    } else {
        ordering.edge_count = step_count - 1;
    }
    ordering.order.reserve(step_count);
    for (std::uint64_t i = 0; i < step_count; ++i) {
        ordering.order.push_back((i + ordering.start_step) % step_count);
    }
    return ordering;
}

EvaluationEstimates estimate_evaluations(const StepOrdering& ordering, const CandidateTables& tables) {
    using base::saturating_add;
    using base::saturating_mul;
    const std::uint64_t n = ordering.order.size();
    EvaluationEstimates estimates;
    for (std::uint64_t s = 0; s < ordering.edge_count; ++s) {
        estimates.candidate_edges = saturating_add(
            estimates.candidate_edges, saturating_mul(eligible_count(tables, s), eligible_count(tables, (s + 1) % n)));
    }
    // The loop flag is recovered from the edge count, as an open phrase has one edge fewer than
    // steps.
    const bool loop = ordering.edge_count == n;
    if (!loop || n < 2) {
        estimates.path_search = estimates.candidate_edges;
        return estimates;
    }
    const auto& o = ordering.order;
    // Work for one fixed start candidate: edges into the second step, full products between later
    // steps, then the closing edges. Widths 3, 1, 2 are walked as 1, 2, 3, giving 1 * (2 + 2 * 3 +
    // 3) = 11.
    std::uint64_t per_start = eligible_count(tables, o[1]);
    for (std::uint64_t i = 2; i < n; ++i) {
        per_start =
            saturating_add(per_start, saturating_mul(eligible_count(tables, o[i - 1]), eligible_count(tables, o[i])));
    }
    per_start = saturating_add(per_start, eligible_count(tables, o[n - 1]));
    estimates.path_search = saturating_mul(eligible_count(tables, o[0]), per_start);
    return estimates;
}

std::optional<PhraseArrangementError> check_evaluation_estimates(const StepOrdering& ordering,
                                                                 const CandidateTables& tables,
                                                                 const ArrangementBudgets& budgets) {
    using E = PhraseArrangementError;
    const EvaluationEstimates estimates = estimate_evaluations(ordering, tables);
    // An estimate equal to its budget passes.
    if (estimates.candidate_edges > budgets.candidate_edges) {
        return E{
            E::EvaluationsOverLimit{PhraseStage::CandidateEdges, estimates.candidate_edges, budgets.candidate_edges}};
    }
    if (estimates.path_search > budgets.path_search) {
        return E{E::EvaluationsOverLimit{PhraseStage::PathSearch, estimates.path_search, budgets.path_search}};
    }
    return std::nullopt;
}

}  // namespace tarvel::fret
