/*
 * Prices the moves between neighbouring steps into edge tables and finds the cheapest route
 * through them by dynamic programming, one layer per step. build_candidate_edges stores refused
 * moves as unreachable, so the search works on numbers alone and doesn't call the check.
 * path_search then runs the layers once for an open phrase, or once per start candidate for a
 * loop. Each of the two stages counts its evaluations against its own budget and gives up with an
 * error when that is spent.
 */
#include "fret-core/phrase/search/phrase_search.hpp"

#include <optional>

#include "base-core/checked_math.hpp"
#include "fret-core/phrase/alignment/voice_alignment.hpp"

namespace tarvel::fret {

namespace {

using E = PhraseArrangementError;

// The budget fills both number fields because work stops exactly when the count equals it.
E budget_reached(PhraseStage stage, std::uint64_t budget) { return E{E::BudgetReached{stage, budget, budget}}; }

// Gives the same cost as explain_transition but builds no pair or pitch lists, as it runs for
// every candidate pair.
std::uint64_t pair_cost(const CandidateEntry& a, const CandidateEntry& b, const TransitionWeights& weights) {
    const HeldStrings held = held_strings(*a.voicing, *b.voicing);
    const VoiceAlignment alignment = align_voices(a.sounding, b.sounding, held, weights);
    return transition_cost(transition_cost_terms(alignment.final_cell(), transition_facts(a, b), weights));
}

// One layered run of the search: costs and predecessors per layer, reused across start positions.
class LayeredSearch {
public:
    // Holds references to the edges, tables and ordering, which must outlive the search.
    LayeredSearch(const std::vector<EdgeTable>& edges, const CandidateTables& tables, const StepOrdering& ordering,
                  const ArrangementBudgets& budgets)
        : edges_(edges),
          tables_(tables),
          order_(ordering.order),
          budget_(budgets.path_search),
          loop_(budgets.loop),
          predecessors_(order_.size()) {}

    std::expected<PhraseRoute, E> run() {
        std::optional<PhraseRoute> best;
        if (loop_) {
            // A loop has to end on the candidate it began with, and the layer costs don't record
            // their start, so each start gets a run of its own. The evaluation count carries on
            // across these runs.
            for (std::uint64_t a = 0; a < eligible(order_[0]).size(); ++a) {
                auto route = run_from(a);
                if (!route) return std::unexpected(route.error());
                // Strictly cheaper, so the earliest start wins a tie.
                if (*route && (!best || (*route)->total_cost < best->total_cost)) best = std::move(**route);
            }
        } else {
            auto route = run_from(std::nullopt);
            if (!route) return std::unexpected(route.error());
            best = std::move(*route);
        }
        if (!best) return std::unexpected(E{E::NoRoute{}});
        best->evaluations = evaluations_;
        return std::move(*best);
    }

private:
    // Costs and predecessors are indexed by position in this list, and entries by its values: with
    // eligible {1, 3}, position 1 means entry 3.
    const std::vector<std::uint64_t>& eligible(std::uint64_t step) const { return tables_.steps[step].eligible; }

    std::uint64_t static_cost(std::uint64_t step, std::uint64_t position) const {
        return tables_.steps[step].entries[eligible(step)[position]].static_cost;
    }

    // Tests before counting, so a budget of 10 allows ten evaluations and refuses the eleventh.
    bool spend() {
        if (evaluations_ == budget_) return false;
        ++evaluations_;
        return true;
    }

    // Nothing inside when this start closes no route.
    std::expected<std::optional<PhraseRoute>, E> run_from(std::optional<std::uint64_t> start) {
        const std::uint64_t first = order_[0];
        costs_.assign(eligible(first).size(), unreachable_cost);
        for (std::uint64_t a = 0; a < costs_.size(); ++a) {
            // With a fixed start the other positions stay unreachable, and the first relaxation
            // skips them at no charge.
            if (!start || *start == a) costs_[a] = static_cost(first, a);
        }
        for (std::size_t i = 1; i < order_.size(); ++i) {
            if (!relax_layer(i)) return std::unexpected(budget_reached(PhraseStage::PathSearch, budget_));
        }
        const auto closing = start ? close_loop(*start) : close_open();
        if (!closing) return std::unexpected(closing.error());
        // An empty closing is not an error: another start may still give a route.
        if (!*closing) return std::optional<PhraseRoute>{};
        const auto [position, total] = **closing;
        return std::optional<PhraseRoute>{PhraseRoute{total, selection_from(position), 0}};
    }

    // Extends the costs by one step and notes the best predecessor of each position. The table is
    // looked up by source step alone, so the ordering must put t right after s, counting round the
    // loop.
    bool relax_layer(std::size_t i) {
        const std::uint64_t s = order_[i - 1];
        const std::uint64_t t = order_[i];
        const EdgeTable& edge = edges_[s];
        next_.assign(eligible(t).size(), unreachable_cost);
        std::vector<std::uint32_t>& back = predecessors_[i];
        back.assign(next_.size(), 0);
        for (std::uint64_t j = 0; j < next_.size(); ++j) {
            const std::uint64_t own = static_cost(t, j);
            for (std::uint64_t k = 0; k < costs_.size(); ++k) {
                // Skipped before spending, so a dead position is free, while a refused move from a
                // live one still uses up an evaluation.
                if (costs_[k] == unreachable_cost) continue;
                if (!spend()) return false;
                const std::uint64_t move = edge.at(k, j);
                if (move == unreachable_cost) continue;
                const std::uint64_t candidate = base::saturating_add(base::saturating_add(costs_[k], move), own);
                // Strictly less keeps the lowest predecessor on a tie: costs 5 and 4 with moves 2
                // and 3 and own cost 1 both reach 8, and position 0 stays.
                if (candidate < next_[j]) {
                    next_[j] = candidate;
                    back[j] = static_cast<std::uint32_t>(k);
                }
            }
        }
        costs_.swap(next_);
        return true;
    }

    using Closing = std::optional<std::pair<std::uint64_t, std::uint64_t>>;  // position, total

    // Spends nothing and can't fail; it returns the same type as close_loop so that run_from can
    // treat both alike.
    std::expected<Closing, E> close_open() const {
        Closing best;
        for (std::uint64_t g = 0; g < costs_.size(); ++g) {
            if (costs_[g] != unreachable_cost && (!best || costs_[g] < best->second)) best = {{g, costs_[g]}};
        }
        return best;
    }

    // Adds the move from the last step back to the start. The start's static cost is already in
    // the layer costs and must not be added again.
    std::expected<Closing, E> close_loop(std::uint64_t start) {
        const EdgeTable& edge = edges_[order_.back()];
        Closing best;
        for (std::uint64_t g = 0; g < costs_.size(); ++g) {
            if (costs_[g] == unreachable_cost) continue;
            if (!spend()) return std::unexpected(budget_reached(PhraseStage::PathSearch, budget_));
            const std::uint64_t move = edge.at(g, start);
            if (move == unreachable_cost) continue;
            const std::uint64_t total = base::saturating_add(costs_[g], move);
            if (!best || total < best->second) best = {{g, total}};
        }
        return best;
    }

    // Reads the predecessors of the current run, so it must be called before the next start
    // overwrites them. Writing through order_ puts the result in step order even when the search
    // began at another step.
    std::vector<std::uint64_t> selection_from(std::uint64_t position) const {
        std::vector<std::uint64_t> selection(order_.size(), 0);
        for (std::size_t i = order_.size(); i-- > 0;) {
            selection[order_[i]] = eligible(order_[i])[position];
            if (i > 0) position = predecessors_[i][position];
        }
        return selection;
    }

    const std::vector<EdgeTable>& edges_;
    const CandidateTables& tables_;
    const std::vector<std::uint64_t>& order_;
    std::uint64_t budget_;
    bool loop_;
    std::uint64_t evaluations_ = 0;
    std::vector<std::uint64_t> costs_;
    std::vector<std::uint64_t> next_;
    std::vector<std::vector<std::uint32_t>> predecessors_;
};

}  // namespace

// Fills one table per move, rows for the source's eligible candidates and columns for the
// target's, in the positions the search uses. With three steps and three edges the moves are 0-1,
// 1-2 and 2-0.
std::expected<CandidateEdges, PhraseArrangementError> build_candidate_edges(const CandidateTables& tables,
                                                                            const StepOrdering& ordering,
                                                                            const ArrangementBudgets& budgets,
                                                                            const TransitionCheck* check) {
    const std::uint64_t n = tables.steps.size();
    CandidateEdges result;
    result.edges.reserve(ordering.edge_count);
    for (std::uint64_t s = 0; s < ordering.edge_count; ++s) {
        const std::uint64_t t = (s + 1) % n;
        const StepTable& from = tables.steps[s];
        const StepTable& to = tables.steps[t];
        EdgeTable edge;
        edge.row_width = to.eligible.size();
        edge.costs.reserve(from.eligible.size() * to.eligible.size());
        for (const std::uint64_t row : from.eligible) {
            const CandidateEntry& a = from.entries[row];
            for (const std::uint64_t column : to.eligible) {
                // Checked before the pair is priced, so the caller's check isn't asked beyond the
                // budget.
                if (result.evaluations == budgets.candidate_edges) {
                    return std::unexpected(budget_reached(PhraseStage::CandidateEdges, budgets.candidate_edges));
                }
                ++result.evaluations;
                const CandidateEntry& b = to.entries[column];
                const std::uint64_t cost = pair_cost(a, b, budgets.transition);
                // Asked once per pair here, and the stored result serves all the runs of a loop
                // search.
                const bool refused = check && !(*check)(s, t, *a.voicing, *b.voicing);
                edge.costs.push_back(refused ? unreachable_cost : cost);
            }
        }
        result.edges.push_back(std::move(edge));
    }
    return result;
}

std::expected<PhraseRoute, PhraseArrangementError> path_search(const std::vector<EdgeTable>& edges,
                                                               const CandidateTables& tables,
                                                               const StepOrdering& ordering,
                                                               const ArrangementBudgets& budgets) {
    return LayeredSearch(edges, tables, ordering, budgets).run();
}

}  // namespace tarvel::fret
