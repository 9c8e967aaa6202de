#pragma once
// An exact 2-SAT solver for "pick one of at most two choices per variable" under pairwise
// exclusions, run on a work counter the caller shares with the rest of its search. It knows
// nothing of its caller's domain; the drum-kit limb solver is its one user.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tarvel::arranger {

// A bound on search effort in counted steps, owned by the caller and shared by every stage.
// A step adds one to `used` first and fails once `used` exceeds `budget`; `used` keeps that value.
struct WorkCounter {
    std::uint64_t used = 0;
    std::uint64_t budget = 0;

    bool operator==(const WorkCounter&) const = default;
};

// Counts one step; false when the budget is now exceeded.
[[nodiscard]] bool spend_work(WorkCounter& counter);

// The 16-bit literal ids limit the problem size.
inline constexpr std::size_t max_required_variables = 4096;

// A literal node: variable v taking choice c is node 2v + c; its negation flips the lowest bit.
using LiteralNode = std::uint16_t;

// The literal of `variable` taking `choice` (0 or 1).
[[nodiscard]] constexpr LiteralNode choice_literal(std::size_t variable, std::size_t choice) {
    return static_cast<LiteralNode>(2 * variable + choice);
}

// The literal that is true exactly when `literal` is false.
[[nodiscard]] constexpr LiteralNode negated_literal(LiteralNode literal) {
    return static_cast<LiteralNode>(literal ^ 1u);
}

// The variables' choice counts and the implication graph over their literals. Edges stay in
// insertion order, which fixes the solver's visiting order and so its work count.
struct RequiredChoiceProblem {
    std::vector<std::uint64_t> domains;                  // 1 or 2 per variable
    std::vector<std::vector<LiteralNode>> implications;  // per literal: its consequences
    std::vector<std::vector<LiteralNode>> reverse;       // per literal: what implies it

    bool operator==(const RequiredChoiceProblem&) const = default;
};

// Why a problem could not be built or solved.
struct RequiredSolverError {
    enum class Kind : std::uint8_t { EmptyDomain, Unsatisfiable, TooManyChoices, TooManyVariables, WorkBudget };
    Kind kind = Kind::WorkBudget;
    std::uint64_t variable = 0;  // EmptyDomain, Unsatisfiable

    bool operator==(const RequiredSolverError&) const = default;
};

// A short English description; the drum caller maps these errors to its own texts.
[[nodiscard]] std::string to_string(const RequiredSolverError& error);

// Builds the problem for `domains`: one step per variable, and a single-choice variable's
// nonexistent second choice is forced false by the unit implication 2v+1 -> 2v.
[[nodiscard]] std::expected<RequiredChoiceProblem, RequiredSolverError> new_required_choice_problem(
    std::span<const std::uint64_t> domains, WorkCounter& work);

// Adds the edge source -> target (and its reverse) for one step. A constraint "not a and b
// together" is two calls: a -> not b, then b -> not a. An out-of-range node is an invariant
// failure.
[[nodiscard]] std::expected<void, RequiredSolverError> add_implication(RequiredChoiceProblem& problem,
                                                                       LiteralNode source, LiteralNode target,
                                                                       WorkCounter& work);

// One choice index (0 or 1) per variable, in variable order: each variable takes the first of its
// choices consistent with the choices already made, or fails with the first variable at fault.
[[nodiscard]] std::expected<std::vector<std::uint64_t>, RequiredSolverError> solve_required_choices(
    const RequiredChoiceProblem& problem, WorkCounter& work);

}  // namespace tarvel::arranger
