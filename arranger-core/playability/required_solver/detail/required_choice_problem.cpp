/*
 * Solves required choices as 2-SAT: a variable takes one of at most two choices, a literal stands
 * for one choice of one variable, and implications link literals. Callers build the graph with
 * new_required_choice_problem, add their constraints through add_implication, then call
 * solve_required_choices. That runs finish_order and components to detect contradictions, then
 * assigns variables in index order through try_literal, preferring choice 0. One WorkCounter
 * passes through all these stages, and the first step beyond its budget ends the call with a
 * WorkBudget error.
 */
#include "arranger-core/playability/required_solver/required_choice_problem.hpp"

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

using Error = RequiredSolverError;

// Running out of steps is no variable's doing, so the variable field is 0 and to_string leaves it
// out of the text.
std::unexpected<Error> work_exhausted() { return std::unexpected(Error{Error::Kind::WorkBudget, 0}); }

std::unexpected<Error> unsatisfiable(std::size_t variable) {
    return std::unexpected(Error{Error::Kind::Unsatisfiable, variable});
}

// Marks a literal not yet reached in the second pass. Real numbers count up from 0, with at most
// one component per literal.
constexpr std::uint32_t no_component = std::numeric_limits<std::uint32_t>::max();

// Kosaraju's first pass: literals in order of finishing an iterative depth-first search that
// starts from each node in id order and follows edges in insertion order.
std::expected<std::vector<LiteralNode>, Error> finish_order(const RequiredChoiceProblem& problem, WorkCounter& work) {
    const std::size_t nodes = problem.implications.size();
    std::vector<bool> visited(nodes, false);
    std::vector<LiteralNode> finished;
    finished.reserve(nodes);
    // Each frame holds a node and the index of its next edge. The explicit stack keeps a long
    // implication chain from using up the call stack.
    std::vector<std::pair<LiteralNode, std::size_t>> stack;
    for (std::size_t root = 0; root < nodes; ++root) {
        if (!spend_work(work)) return work_exhausted();
        if (visited[root]) continue;
        visited[root] = true;
        stack.emplace_back(static_cast<LiteralNode>(root), 0);
        while (!stack.empty()) {
            if (!spend_work(work)) return work_exhausted();
            // These references point into the stack, so they end at the next push or pop. That is
            // why the edge index advances and the successor is copied before emplace_back. A node
            // with k edges comes through here k + 1 times, one step each.
            auto& [node, next_edge] = stack.back();
            const auto& edges = problem.implications[node];
            if (next_edge == edges.size()) {
                finished.push_back(node);
                stack.pop_back();
                continue;
            }
            const LiteralNode successor = edges[next_edge++];
            if (visited[successor]) continue;
            // Marking on push rather than on finish keeps a node from being stacked twice, so each
            // literal appears once in the finish list.
            visited[successor] = true;
            stack.emplace_back(successor, 0);
        }
    }
    return finished;
}

// Kosaraju's second pass: component numbers in order of discovery, walking the finish list
// backwards over the reverse graph.
std::expected<std::vector<std::uint32_t>, Error> components(const RequiredChoiceProblem& problem,
                                                            const std::vector<LiteralNode>& finished,
                                                            WorkCounter& work) {
    std::vector<std::uint32_t> component(problem.reverse.size(), no_component);
    std::uint32_t next_component = 0;
    std::vector<LiteralNode> stack;
    for (auto entry = finished.rbegin(); entry != finished.rend(); ++entry) {
        if (!spend_work(work)) return work_exhausted();
        // An entry still unnumbered here starts a new component. What it reaches over reverse
        // edges and is also unnumbered belongs to the same cycle group.
        if (component[*entry] != no_component) continue;
        component[*entry] = next_component;
        stack.push_back(*entry);
        while (!stack.empty()) {
            if (!spend_work(work)) return work_exhausted();
            const LiteralNode node = stack.back();
            stack.pop_back();
            for (const LiteralNode predecessor : problem.reverse[node]) {
                if (!spend_work(work)) return work_exhausted();
                if (component[predecessor] != no_component) continue;
                component[predecessor] = next_component;
                stack.push_back(predecessor);
            }
        }
        ++next_component;
    }
    // The solver compares these numbers only for equality; their order carries no meaning for it.
    return component;
}

enum class Truth : std::uint8_t { Unset, True, False };

// The assignment stage: literal truths and the trail of literals set true, in setting order.
struct Propagation {
    // A literal and its negation are set and cleared together, so one is True exactly when the
    // other is False. The trail lists only the True one.
    std::vector<Truth> truth;
    std::vector<LiteralNode> trail;
    std::vector<LiteralNode> stack;
};

// Sets `literal` and everything it implies. On a conflict everything this try set is undone and
// false is returned; the state is then as before the try.
std::expected<bool, Error> try_literal(const RequiredChoiceProblem& problem, Propagation& state, LiteralNode literal,
                                       WorkCounter& work) {
    const std::size_t mark = state.trail.size();
    // A conflict leaves the loop with entries still pending, so leftovers from the previous try
    // must be dropped.
    state.stack.clear();
    state.stack.push_back(literal);
    bool conflict = false;
    while (!state.stack.empty()) {
        // Running out here leaves the try half applied. That is harmless because
        // solve_required_choices returns the error and discards the state.
        if (!spend_work(work)) return work_exhausted();
        const LiteralNode node = state.stack.back();
        state.stack.pop_back();
        // False means the negation already holds, set either by an earlier variable or by this
        // very try.
        if (state.truth[node] == Truth::False) {
            conflict = true;
            break;
        }
        // Its successors were pushed when it was set, so skipping it loses nothing and also ends
        // cycles.
        if (state.truth[node] == Truth::True) continue;
        state.truth[node] = Truth::True;
        state.truth[negated_literal(node)] = Truth::False;
        state.trail.push_back(node);
        for (const LiteralNode successor : problem.implications[node]) {
            if (!spend_work(work)) return work_exhausted();
            state.stack.push_back(successor);
        }
    }
    if (!conflict) return true;
    // The literal was already False on entry, so nothing was set and no undo step is charged.
    if (state.trail.size() == mark) return false;
    // Undoing n literals costs n + 1 steps.
    if (!spend_work(work)) return work_exhausted();
    while (state.trail.size() > mark) {
        if (!spend_work(work)) return work_exhausted();
        const LiteralNode node = state.trail.back();
        state.trail.pop_back();
        state.truth[node] = Truth::Unset;
        state.truth[negated_literal(node)] = Truth::Unset;
    }
    return false;
}

// A node outside the graph is a caller's programming mistake, so it goes to invariant_failure
// instead of coming back as a RequiredSolverError.
void check_node(const RequiredChoiceProblem& problem, LiteralNode node) {
    if (node >= problem.implications.size()) {
        base::invariant_failure("implication node lies outside the problem");
    }
}

}  // namespace

// Counts first and compares afterwards: a budget of 2 admits two steps, and the third returns
// false with used at 3.
bool spend_work(WorkCounter& counter) {
    counter.used += 1;
    return counter.used <= counter.budget;
}

std::string to_string(const RequiredSolverError& error) {
    switch (error.kind) {
        case RequiredSolverError::Kind::EmptyDomain:
            return fmt::format("variable {} has no choice", error.variable);
        case RequiredSolverError::Kind::Unsatisfiable:
            return fmt::format("required choices are unsatisfiable at variable {}", error.variable);
        case RequiredSolverError::Kind::TooManyChoices:
            return "a variable has more than two choices";
        case RequiredSolverError::Kind::TooManyVariables:
            return fmt::format("required choice problem exceeds {} variables", max_required_variables);
        case RequiredSolverError::Kind::WorkBudget:
            return "required choice search exceeded its work budget";
    }
    // The switch has no default; only a value outside the enumeration gets here.
    base::invariant_failure("required solver error kind");
}

std::expected<RequiredChoiceProblem, RequiredSolverError> new_required_choice_problem(
    std::span<const std::uint64_t> domains, WorkCounter& work) {
    // Checked before anything is allocated or charged.
    if (domains.size() > max_required_variables) {
        return std::unexpected(Error{Error::Kind::TooManyVariables, 0});
    }
    RequiredChoiceProblem problem;
    problem.domains.assign(domains.begin(), domains.end());
    problem.implications.resize(2 * domains.size());
    problem.reverse.resize(2 * domains.size());
    for (std::size_t variable = 0; variable < domains.size(); ++variable) {
        if (!spend_work(work)) return work_exhausted();
        const std::uint64_t count = domains[variable];
        // Domains are checked in index order and the first bad one wins: {2, 0, 3} reports
        // EmptyDomain at variable 1 and never looks at the 3.
        if (count == 0) return std::unexpected(Error{Error::Kind::EmptyDomain, variable});
        if (count > 2) return std::unexpected(Error{Error::Kind::TooManyChoices, 0});
        // Every variable has two literals, so a missing second choice is ruled out by letting
        // choice 1 imply choice 0, its own negation. Choice 1 can then never hold.
        if (count == 1) {
            auto added = add_implication(problem, choice_literal(variable, 1), choice_literal(variable, 0), work);
            if (!added) return std::unexpected(added.error());
        }
    }
    return problem;
}

// Adds one direction only. A constraint "a implies b" also needs "not b implies not a", which the
// caller adds with a second call; the assignment without backtracking relies on the pair. The step
// is charged before either list changes, so a refused call leaves the graph as it was.
std::expected<void, RequiredSolverError> add_implication(RequiredChoiceProblem& problem, LiteralNode source,
                                                         LiteralNode target, WorkCounter& work) {
    check_node(problem, source);
    check_node(problem, target);
    if (!spend_work(work)) return work_exhausted();
    problem.implications[source].push_back(target);
    problem.reverse[target].push_back(source);
    return {};
}

std::expected<std::vector<std::uint64_t>, RequiredSolverError> solve_required_choices(
    const RequiredChoiceProblem& problem, WorkCounter& work) {
    const std::size_t variables = problem.domains.size();
    if (problem.implications.size() != 2 * variables || problem.reverse.size() != 2 * variables) {
        base::invariant_failure("required choice problem has one node per literal");
    }
    for (const std::uint64_t count : problem.domains) {
        if (count != 1 && count != 2) {
            base::invariant_failure("required choice domains hold one or two choices");
        }
    }

    auto finished = finish_order(problem, work);
    if (!finished) return std::unexpected(finished.error());
    auto component = components(problem, *finished, work);
    if (!component) return std::unexpected(component.error());
    for (std::size_t variable = 0; variable < variables; ++variable) {
        if (!spend_work(work)) return work_exhausted();
        // Sharing a component means each choice implies the other, so neither can hold. The lowest
        // such variable is reported.
        if ((*component)[choice_literal(variable, 0)] == (*component)[choice_literal(variable, 1)]) {
            return unsatisfiable(variable);
        }
    }

    Propagation state;
    state.truth.assign(2 * variables, Truth::Unset);
    std::vector<std::uint64_t> chosen(variables, 0);
    // An accepted choice is never revisited, and choice 0 is tried first, so the result is the
    // lexicographically first solution. With two variables whose choices 0 exclude each other,
    // placing variable 0 at 0 also sets variable 1 to 1; its choice 0 then fails at once, its
    // choice 1 already holds, and the result is {0, 1}.
    for (std::size_t variable = 0; variable < variables; ++variable) {
        bool placed = false;
        for (std::uint64_t choice = 0; choice < problem.domains[variable] && !placed; ++choice) {
            if (!spend_work(work)) return work_exhausted();
            auto fits = try_literal(problem, state, choice_literal(variable, choice), work);
            if (!fits) return std::unexpected(fits.error());
            if (*fits) {
                chosen[variable] = choice;
                placed = true;
            }
        }
        // Once the component check has passed, one choice fits whenever every implication has its
        // contrapositive and single choices carry their extra edge.
        if (!placed) return unsatisfiable(variable);
    }
    return chosen;
}

}  // namespace tarvel::arranger
