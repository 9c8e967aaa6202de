#pragma once
// The two counted stages of the phrase optimiser: the transition costs of every candidate pair
// along the phrase's edges, and the layered cheapest-path search over them. Each stage stops before
// an evaluation beyond its budget and then returns nothing but the error.

#include <cstdint>
#include <expected>
#include <vector>

#include "fret-core/fretboard/phrase_arrangement_error.hpp"
#include "fret-core/phrase/layout/step_ordering.hpp"
#include "fret-core/phrase/tables/candidate_tables.hpp"
#include "fret-core/phrase/transition/transition_costs.hpp"

namespace tarvel::fret {

// The move costs from step s to step (s + 1) mod N: rows are s's eligible positions, columns the
// next step's; `unreachable_cost` marks a move the transition check refused.
struct EdgeTable {
    std::vector<std::uint64_t> costs;  // row-major
    std::uint64_t row_width = 0;

    [[nodiscard]] std::uint64_t at(std::uint64_t row, std::uint64_t column) const {
        return costs[row * row_width + column];
    }
};

// Every edge table in edge order and the pair evaluations spent.
struct CandidateEdges {
    std::vector<EdgeTable> edges;
    std::uint64_t evaluations = 0;
};

// The cost of each candidate pair; a present check marks the moves it refuses infeasible.
[[nodiscard]] std::expected<CandidateEdges, PhraseArrangementError> build_candidate_edges(
    const CandidateTables& tables, const StepOrdering& ordering, const ArrangementBudgets& budgets,
    const TransitionCheck* check);

// The cheapest route: its total, one candidate index per step in step order, and the relaxations.
struct PhraseRoute {
    std::uint64_t total_cost = 0;
    std::vector<std::uint64_t> selection;
    std::uint64_t evaluations = 0;
};

// The exact minimum over all routes; ties keep the earliest start, then the lowest positions.
[[nodiscard]] std::expected<PhraseRoute, PhraseArrangementError> path_search(const std::vector<EdgeTable>& edges,
                                                                             const CandidateTables& tables,
                                                                             const StepOrdering& ordering,
                                                                             const ArrangementBudgets& budgets);

}  // namespace tarvel::fret
