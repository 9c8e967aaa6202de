/*
 * Checks the walking order, the work estimates and the refusal that follows from them, using
 * phrases described only by how many candidates each step has. steps_of turns such counts into
 * steps and build_candidate_tables makes the tables from them. The ordering is then passed with
 * those tables to the estimates or to the budget check.
 */
#include "fret-core/phrase/layout/step_ordering.hpp"

#include <gtest/gtest.h>

#include "test-support/fret/shapes.hpp"

namespace tarvel::fret {
namespace {

using test_support::sounded;

// Steps with the given numbers of candidates, all the same open E minor shape.
std::vector<PhraseStep> steps_of(std::initializer_list<std::size_t> counts) {
    std::vector<PhraseStep> steps;
    // The identical copies must stay separate in the tables, since the expected figures count
    // every one of them.
    for (const std::size_t n : counts) steps.push_back({false, 0, std::vector<SoundedVoicing>(n, sounded("022000"))});
    return steps;
}

TEST(StepOrdering, LoopStartsAtTheNarrowestStepAndEstimatesBothStages) {
    struct Case {
        const char* name;
        std::initializer_list<std::size_t> counts;
        bool loop;
        std::vector<std::uint64_t> order;
        std::uint64_t edges;
        std::uint64_t candidate_edges;
        std::uint64_t path_search;
    };
    // In the looping path figures the factor in front is the width of the start step. For widths
    // 2, 4, 2, 2 three steps tie and the first one starts the walk: 2 * (4 + 4 * 2 + 2 * 2 + 2) =
    // 36.
    const Case cases[] = {
        {"3 1 2 looping", {3, 1, 2}, true, {1, 2, 0}, 3, 3 * 1 + 1 * 2 + 2 * 3, 1 * (2 + 2 * 3 + 3)},
        {"3 1 2 open", {3, 1, 2}, false, {0, 1, 2}, 2, 3 * 1 + 1 * 2, 3 * 1 + 1 * 2},
        {"first of equal widths", {2, 4, 2, 2}, true, {0, 1, 2, 3}, 4, 8 + 8 + 4 + 4, 2 * (4 + 8 + 4 + 2)},
        {"two steps looping", {3, 2}, true, {1, 0}, 2, 12, 2 * (3 + 3)},
    };
    for (const Case& c : cases) {
        const auto tables = build_candidate_tables(steps_of(c.counts), {});
        ASSERT_TRUE(tables.has_value());
        const StepOrdering ordering = order_phrase_steps(c.counts.size(), *tables, c.loop);
        EXPECT_EQ(ordering.order, c.order) << c.name;
        EXPECT_EQ(ordering.edge_count, c.edges) << c.name;
        EXPECT_EQ(ordering.start_step, c.order.front()) << c.name;
        const EvaluationEstimates estimates = estimate_evaluations(ordering, *tables);
        EXPECT_EQ(estimates.candidate_edges, c.candidate_edges) << c.name;
        EXPECT_EQ(estimates.path_search, c.path_search) << c.name;
    }
}

TEST(StepOrdering, EstimateOverItsBudgetIsRefusedWithTheStage) {
    const auto tables = build_candidate_tables(steps_of({3, 1, 2}), {});
    ASSERT_TRUE(tables.has_value());
    const StepOrdering ordering = order_phrase_steps(3, *tables, true);
    struct Case {
        std::uint64_t edges;
        std::uint64_t paths;
        std::optional<std::string> text;
    };
    // Both estimates are 11 here: 3 + 2 + 6 for the edges and 1 * (2 + 6 + 3) for the paths. A
    // budget of 11 is met exactly and must pass, which lets the second case reach the path check.
    const Case cases[] = {
        {10, 100,
         "This phrase requires 11 CandidateEdges evaluations; the configured limit is 10. No candidate set was "
         "silently reduced"},
        {11, 10,
         "This phrase requires 11 PathSearch evaluations; the configured limit is 10. No candidate set was "
         "silently reduced"},
        {11, 11, std::nullopt},
    };
    for (const Case& c : cases) {
        ArrangementBudgets budgets;
        budgets.candidate_edges = c.edges;
        budgets.path_search = c.paths;
        const auto fault = check_evaluation_estimates(ordering, *tables, budgets);
        // Stops the test before *c.text could be read from an empty optional.
        ASSERT_EQ(fault.has_value(), c.text.has_value());
        if (fault) {
            EXPECT_EQ(format_phrase_arrangement_error(*fault), *c.text);
        }
    }
}

}  // namespace
}  // namespace tarvel::fret
