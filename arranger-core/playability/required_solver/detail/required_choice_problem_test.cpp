/*
 * Checks the required choice solver through its public functions: fixed tables for results and
 * errors, exact step counts, and random problems compared with an exhaustive search. The build
 * helper turns exclusions into pairs of implications, and solve runs construction and solution on
 * one fresh counter. Because the solver promises the first solution in preference order, the tests
 * compare whole choice lists rather than just whether a solution exists.
 */
#include "arranger-core/playability/required_solver/required_choice_problem.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace tarvel::arranger {
namespace {

using Kind = RequiredSolverError::Kind;

// Work functions change the counter they are given, so each use copies this one and starts from 0.
constexpr WorkCounter ample_work{0, 1'000'000};

// A pair of choices that may not be taken together.
struct Exclusion {
    std::size_t first_variable;
    std::size_t first_choice;
    std::size_t second_variable;
    std::size_t second_choice;
};

// "Not both a and b" becomes two implications: a implies not b, and b implies not a. For {0, 0, 1,
// 0}, choice 0 of variable 0 forces choice 1 of variable 1, and the reverse. The domains must be
// ones that construction accepts, since the result is dereferenced even after a failed
// expectation.
RequiredChoiceProblem build(const std::vector<std::uint64_t>& domains, const std::vector<Exclusion>& exclusions,
                            WorkCounter& work) {
    auto problem = new_required_choice_problem(domains, work);
    EXPECT_TRUE(problem.has_value());
    for (const Exclusion& exclusion : exclusions) {
        const LiteralNode a = choice_literal(exclusion.first_variable, exclusion.first_choice);
        const LiteralNode b = choice_literal(exclusion.second_variable, exclusion.second_choice);
        EXPECT_TRUE(add_implication(*problem, a, negated_literal(b), work).has_value());
        EXPECT_TRUE(add_implication(*problem, b, negated_literal(a), work).has_value());
    }
    return *problem;
}

std::expected<std::vector<std::uint64_t>, RequiredSolverError> solve(const std::vector<std::uint64_t>& domains,
                                                                     const std::vector<Exclusion>& exclusions) {
    WorkCounter work = ample_work;
    const RequiredChoiceProblem problem = build(domains, exclusions, work);
    return solve_required_choices(problem, work);
}

TEST(RequiredChoiceSolver, SolvesInTheCallersPreferenceOrder) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> domains;
        std::vector<Exclusion> exclusions;
        std::vector<std::uint64_t> expected;
    };
    // In the {2, 1} case, trying choice 0 of variable 0 forces the missing choice 1 of variable 1,
    // which in turn implies choice 0 and conflicts. Both literals are undone and variable 0 takes
    // choice 1. In the chain case the first try already settles all three variables.
    const Case cases[] = {
        {"no variables", {}, {}, {}},
        {"unconstrained variables take choice 0", {2, 1, 2}, {}, {0, 0, 0}},
        {"first choice excluded by an earlier decision", {2, 2}, {{0, 0, 1, 0}}, {0, 1}},
        {"earlier single choice forces the later variable", {1, 2}, {{0, 0, 1, 0}}, {0, 1}},
        {"later single choice pushes the earlier variable to choice 1", {2, 1}, {{0, 0, 1, 0}}, {1, 0}},
        {"implied through a chain", {2, 2, 2}, {{0, 0, 1, 0}, {1, 1, 2, 0}}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = solve(c.domains, c.exclusions);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, c.expected);
    }
}

TEST(RequiredChoiceSolver, ReportsTheFirstUnsatisfiableVariable) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> domains;
        std::vector<Exclusion> exclusions;
        std::uint64_t variable;
    };
    // The component check finds these clashes before any variable is assigned, so the lowest
    // variable caught in a contradiction is named. In the last case that is variable 0, although
    // the single choice belongs to variable 1.
    const Case cases[] = {
        {"two single choices that exclude each other", {1, 1}, {{0, 0, 1, 0}}, 0},
        {"a free variable first, then the clash", {2, 1, 1}, {{1, 0, 2, 0}}, 1},
        {"both choices of a two-choice variable excluded by a single one", {2, 1}, {{0, 0, 1, 0}, {0, 1, 1, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = solve(c.domains, c.exclusions);
        ASSERT_FALSE(chosen.has_value());
        EXPECT_EQ(chosen.error(), (RequiredSolverError{Kind::Unsatisfiable, c.variable}));
    }
}

TEST(RequiredChoiceSolver, RefusesMalformedDomains) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> domains;
        RequiredSolverError error;
    };
    // EmptyDomain names the offending variable, while the other two errors carry 0: in {1, 3} the
    // domain with three choices is variable 1.
    const Case cases[] = {
        {"a variable without choices", {2, 0, 3}, {Kind::EmptyDomain, 1}},
        {"three choices", {1, 3}, {Kind::TooManyChoices, 0}},
        {"4097 variables", std::vector<std::uint64_t>(4097, 1), {Kind::TooManyVariables, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkCounter work = ample_work;
        const auto problem = new_required_choice_problem(c.domains, work);
        ASSERT_FALSE(problem.has_value());
        EXPECT_EQ(problem.error(), c.error);
    }
    // The limit is inclusive, so 4096 variables still construct.
    WorkCounter work = ample_work;
    EXPECT_TRUE(new_required_choice_problem(std::vector<std::uint64_t>(4096, 2), work).has_value());
}

TEST(RequiredChoiceSolver, CountsWorkExactly) {
    // One two-choice variable and one single-choice variable, no constraint:
    // construction 2 + 1 (unit), first pass 4 nodes + 4 stack steps + 1 edge step,
    // second pass 4 entries + 4 pops + 1 reverse edge, check 2, assignment 2 tries + 2 pops.
    WorkCounter work{0, 1000};
    auto problem = new_required_choice_problem(std::vector<std::uint64_t>{2, 1}, work);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(work.used, 3u);
    ASSERT_TRUE(solve_required_choices(*problem, work).has_value());
    // The only edge leaves the ruled-out choice 1 of variable 1. Assignment tries choice 0 of both
    // variables and so follows no edge, which leaves 4 steps there and 27 in total.
    EXPECT_EQ(work.used, 3u + 9u + 9u + 2u + 4u);
}

TEST(RequiredChoiceSolver, StopsWhenTheBudgetRunsOut) {
    // Construction has its own counter, so full.used holds the cost of solving alone.
    WorkCounter build_work = ample_work;
    const RequiredChoiceProblem problem = build({2, 2, 2}, {{0, 0, 1, 0}, {1, 0, 2, 0}}, build_work);
    WorkCounter full{0, 1'000'000};
    const auto expected = solve_required_choices(problem, full);
    ASSERT_TRUE(expected.has_value());

    // A budget below the literal count fails in the first pass; every smaller budget than the
    // full cost fails too, with the counter one past the budget.
    for (std::uint64_t budget = 0; budget < full.used; ++budget) {
        WorkCounter work{0, budget};
        const auto chosen = solve_required_choices(problem, work);
        ASSERT_FALSE(chosen.has_value()) << budget;
        EXPECT_EQ(chosen.error().kind, Kind::WorkBudget);
        // Each failed step returns at once, so nothing is counted after the first one over the
        // budget.
        EXPECT_EQ(work.used, budget + 1);
    }
    // A budget equal to the cost must succeed with the same result, which pins the comparison in
    // spend_work as inclusive.
    WorkCounter exact{0, full.used};
    EXPECT_EQ(solve_required_choices(problem, exact), expected);
}

TEST(RequiredChoiceSolver, AddImplicationCountsBeforeAdding) {
    // The two variables use up the budget of 2 during construction, so the implication is the
    // third step. It must fail before touching either the forward or the reverse list.
    WorkCounter work{0, 2};
    auto problem = new_required_choice_problem(std::vector<std::uint64_t>{2, 2}, work);
    ASSERT_TRUE(problem.has_value());
    const auto added = add_implication(*problem, 0, 3, work);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().kind, Kind::WorkBudget);
    EXPECT_EQ(work.used, 3u);
    EXPECT_TRUE(problem->implications[0].empty());
    EXPECT_TRUE(problem->reverse[3].empty());
}

// The lexicographically first satisfying choice list (variable 0 most significant), by brute force.
std::optional<std::vector<std::uint64_t>> first_satisfying(const std::vector<std::uint64_t>& domains,
                                                           const std::vector<Exclusion>& exclusions) {
    // Starting from all zeros and counting upwards makes the first list that passes the
    // lexicographically smallest.
    std::vector<std::uint64_t> chosen(domains.size(), 0);
    while (true) {
        bool satisfied = true;
        for (const Exclusion& e : exclusions) {
            if (chosen[e.first_variable] == e.first_choice && chosen[e.second_variable] == e.second_choice) {
                satisfied = false;
            }
        }
        if (satisfied) return chosen;
        // Next list in mixed radix, the last variable counting fastest.
        std::size_t position = domains.size();
        while (position > 0) {
            --position;
            // A position that reaches its domain size wraps to 0 and carries to the left. With
            // domains {2, 1, 2}, {0, 0, 1} is followed by {1, 0, 0}. A carry out of position 0
            // means every list has been tried.
            if (++chosen[position] < domains[position]) break;
            chosen[position] = 0;
            if (position == 0) return std::nullopt;
        }
    }
}

TEST(RequiredChoiceSolver, AgreesWithBruteForceOnRandomProblems) {
    // A fixed seed with plain remainders gives the same problems on each standard library; the
    // standard distributions would not promise that.
    std::mt19937_64 random(0x5EED);
    for (int trial = 0; trial < 400; ++trial) {
        const std::size_t variables = 1 + random() % 7;
        std::vector<std::uint64_t> domains(variables);
        for (auto& domain : domains) domain = 1 + random() % 2;
        std::vector<Exclusion> exclusions;
        const std::size_t count = random() % (2 * variables + 1);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t a = random() % variables;
            std::size_t b = random() % variables;
            // An exclusion needs two different variables, so an equal draw moves to the next one.
            // With a single variable that lands on itself again, and the next line skips the
            // exclusion.
            if (a == b) b = (b + 1) % variables;
            if (a == b) continue;
            // The braces evaluate their elements from left to right, so the two draws happen in a
            // fixed order. Taking them modulo the domain sizes keeps excluded choices within those
            // that exist.
            exclusions.push_back({a, random() % domains[a], b, random() % domains[b]});
        }
        SCOPED_TRACE(trial);
        const auto expected = first_satisfying(domains, exclusions);
        const auto chosen = solve(domains, exclusions);
        ASSERT_EQ(chosen.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(*chosen, *expected);
        } else {
            // Only the kind is compared, because the exhaustive search cannot tell which variable
            // the solver should name.
            EXPECT_EQ(chosen.error().kind, Kind::Unsatisfiable);
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
