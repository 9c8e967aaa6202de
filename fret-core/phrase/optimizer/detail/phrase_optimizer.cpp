/*
 * Runs a phrase request through validation, candidate tables, step ordering, an estimate check,
 * edge costs, path search and scoring, and returns the plan or the first error met. Each stage
 * reads what the earlier ones built, so their order is fixed. A one-step phrase leaves this path
 * early and is settled by static cost. Both public functions share the pipeline and differ in
 * whether a transition check is handed down.
 */
#include "fret-core/phrase/optimizer/phrase_optimizer.hpp"

#include <optional>

#include "fret-core/phrase/layout/step_ordering.hpp"
#include "fret-core/phrase/search/phrase_search.hpp"

namespace tarvel::fret {

namespace {

using E = PhraseArrangementError;

// The cheapest admitted eligible candidate of a one-step phrase, the first on ties.
std::optional<std::uint64_t> one_step_choice(const StepTable& table, const TransitionCheck* check, bool loop) {
    std::optional<std::uint64_t> best;
    for (const std::uint64_t c : table.eligible) {
        const CandidateEntry& entry = table.entries[c];
        // A looping single step moves onto itself, so the check sees step 0 twice with the same
        // voicing; without loop there is no move to ask about.
        if (check && loop && !(*check)(0, 0, *entry.voicing, *entry.voicing)) continue;
        if (!best || entry.static_cost < table.entries[*best].static_cost) best = c;
    }
    return best;
}

std::expected<PhrasePlan, E> arrange(const std::vector<PhraseStep>& steps, const ArrangementBudgets& budgets,
                                     const TransitionCheck* check, std::uint64_t step_limit) {
    if (auto fault = validate_phrase_request(steps, step_limit, budgets)) return std::unexpected(std::move(*fault));
    auto tables = build_candidate_tables(steps, budgets);
    if (!tables) return std::unexpected(std::move(tables.error()));

    // With one step there are no edges to price or search, so both evaluation counts are reported
    // as 0.
    if (steps.size() == 1) {
        const auto choice = one_step_choice(tables->steps.front(), check, budgets.loop);
        if (!choice) return std::unexpected(E{E::NoRoute{}});
        return score_phrase_plan(*tables, {*choice}, budgets, 0, 0);
    }
    const StepOrdering ordering = order_phrase_steps(steps.size(), *tables, budgets.loop);
    // Must run before the edges are built: an estimate over its limit then fails without one call
    // to the caller's check.
    if (auto over = check_evaluation_estimates(ordering, *tables, budgets)) return std::unexpected(std::move(*over));
    auto edges = build_candidate_edges(*tables, ordering, budgets, check);
    if (!edges) return std::unexpected(std::move(edges.error()));
    auto route = path_search(edges->edges, *tables, ordering, budgets);
    if (!route) return std::unexpected(std::move(route.error()));
    return score_phrase_plan(*tables, route->selection, budgets, edges->evaluations, route->evaluations);
}

}  // namespace

std::expected<PhrasePlan, PhraseArrangementError> arrange_constrained_phrase(const std::vector<PhraseStep>& steps,
                                                                             const ArrangementBudgets& budgets,
                                                                             std::uint64_t step_limit) {
    return arrange(steps, budgets, nullptr, step_limit);
}

std::expected<PhrasePlan, PhraseArrangementError> arrange_phrase_shared(const std::vector<PhraseStep>& steps,
                                                                        const ArrangementBudgets& budgets,
                                                                        const TransitionCheck& check,
                                                                        std::uint64_t step_limit) {
    return arrange(steps, budgets, &check, step_limit);
}

}  // namespace tarvel::fret
