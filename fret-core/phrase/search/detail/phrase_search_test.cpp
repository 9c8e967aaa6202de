/*
 * Exercises the two search stages together on one small phrase of three steps with two, three and
 * two voicings. The fixture builds the candidate tables and the step ordering,
 * build_candidate_edges prices the moves between neighbouring steps, and path_search then runs
 * over those edges. The tests cover a transition check that refuses or records the moves offered
 * to it, and budgets set exactly at the work spent or one below it.
 */
#include "fret-core/phrase/search/phrase_search.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test-support/fret/shapes.hpp"

namespace tarvel::fret {
namespace {

using test_support::sounded;

// The tables keep pointers to the voicings inside steps, so steps is filled first and must not be
// changed or reallocated while tables is in use.
struct Fixture {
    std::vector<PhraseStep> steps;
    CandidateTables tables;
    StepOrdering ordering;
    ArrangementBudgets budgets;

    explicit Fixture(bool loop) {
        steps = {{false, 0, {sounded("x32010"), sounded("x35553")}},
                 {false, 0, {sounded("x02210"), sounded("577555"), sounded("x0221x")}},
                 {false, 0, {sounded("320003"), sounded("355433")}}};
        budgets.candidate_edges = candidate_edges_budget_limit;
        budgets.path_search = path_search_budget_limit;
        budgets.transition = {1, 4, 1, 1, 2, 1, 1, 1};
        budgets.static_weights = {1, 1, 1};
        budgets.loop = loop;
        tables = *build_candidate_tables(steps, budgets);
        ordering = order_phrase_steps(steps.size(), tables, loop);
    }
};

TEST(CandidateEdges, RefusingCheckMarksEveryMoveInfeasible) {
    const Fixture f(true);
    const TransitionCheck never = [](std::uint64_t, std::uint64_t, const SoundedVoicing&, const SoundedVoicing&) {
        return false;
    };
    const auto edges = build_candidate_edges(f.tables, f.ordering, f.budgets, &never);
    ASSERT_TRUE(edges.has_value());
    // Three steps in a loop give three edges, the last leading from step 2 back to step 0.
    ASSERT_EQ(edges->edges.size(), 3u);
    for (const EdgeTable& edge : edges->edges) {
        for (const std::uint64_t cost : edge.costs) EXPECT_EQ(cost, unreachable_cost);
    }
    // Refused moves do not fail the edge stage; the failure appears here, when no route of finite
    // cost is left.
    const auto route = path_search(edges->edges, f.tables, f.ordering, f.budgets);
    ASSERT_FALSE(route.has_value());
    EXPECT_EQ(format_phrase_arrangement_error(route.error()),
              "No route satisfies the supplied physical transition constraints");
}

TEST(CandidateEdges, CheckSeesTheStepsAndVoicingsOfEachMove) {
    const Fixture f(true);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
    const TransitionCheck record = [&](std::uint64_t from, std::uint64_t to, const SoundedVoicing& a,
                                       const SoundedVoicing& b) {
        asked.emplace_back(from, to);
        // Compares addresses rather than values, so the check must receive the very voicings
        // stored in the named step; an equal copy would fail.
        auto belongs = [&](const SoundedVoicing& v, std::uint64_t step) {
            const auto& list = f.steps[step].candidates;
            return &v >= list.data() && &v < list.data() + list.size();
        };
        EXPECT_TRUE(belongs(a, from));
        EXPECT_TRUE(belongs(b, to));
        return true;
    };
    const auto edges = build_candidate_edges(f.tables, f.ordering, f.budgets, &record);
    ASSERT_TRUE(edges.has_value());
    // One evaluation per pair of neighbouring candidates: 6 from step 0 to 1, 6 from step 1 to 2
    // and 4 for the wrap, 16 in all.
    EXPECT_EQ(edges->evaluations, 2u * 3 + 3 * 2 + 2 * 2);
    EXPECT_EQ(asked.size(), edges->evaluations);
    EXPECT_EQ(asked.back(), (std::pair<std::uint64_t, std::uint64_t>{2, 0}));  // the loop's wrap
}

TEST(PhraseSearch, RunningCountersStopBeforeABudgetIsPassed) {
    for (const bool loop : {false, true}) {
        Fixture f(loop);
        const auto full = build_candidate_edges(f.tables, f.ordering, f.budgets, nullptr);
        ASSERT_TRUE(full.has_value());
        const auto route = path_search(full->edges, f.tables, f.ordering, f.budgets);
        ASSERT_TRUE(route.has_value());
        EXPECT_LE(route->evaluations, estimate_evaluations(f.ordering, f.tables).path_search);

        ArrangementBudgets tight = f.budgets;
        // One evaluation short of the full need, so the stage must stop with its count equal to
        // the limit and return no edges.
        tight.candidate_edges = full->evaluations - 1;
        const auto edges = build_candidate_edges(f.tables, f.ordering, tight, nullptr);
        ASSERT_FALSE(edges.has_value());
        EXPECT_EQ(edges.error(), (PhraseArrangementError{PhraseArrangementError::BudgetReached{
                                     PhraseStage::CandidateEdges, tight.candidate_edges, tight.candidate_edges}}));

        tight = f.budgets;
        // A budget equal to the work needed is enough, and one less must fail, which pins the
        // boundary from both sides.
        tight.path_search = route->evaluations;
        EXPECT_TRUE(path_search(full->edges, f.tables, f.ordering, tight).has_value());
        tight.path_search = route->evaluations - 1;
        const auto cut = path_search(full->edges, f.tables, f.ordering, tight);
        ASSERT_FALSE(cut.has_value());
        EXPECT_EQ(format_phrase_arrangement_error(cut.error()),
                  fmt::format("Phrase arrangement reached the PathSearch budget ({}/{}); no partial result was "
                              "applied",
                              tight.path_search, tight.path_search));
    }
}

}  // namespace
}  // namespace tarvel::fret
