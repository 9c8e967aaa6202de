/*
 * Assigns limbs to drum hits so that no two strokes make conflicting claims on a limb or on the
 * hi-hat. Required hits are solved exactly as a 2-SAT problem, with one variable per hit and one
 * choice per candidate limb, and a failure there fails the whole call. Optional hits are then
 * added greedily around the fixed required ones and dropped when no limb fits. One work counter
 * runs through both stages, so the budget bounds the entire search, and the finished plan is
 * sorted into time order at the end.
 */
#include "arranger-core/playability/drum_kit/drum_limb_solver.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "arranger-core/playability/drum_kit/detail/drum_inputs.hpp"
#include "arranger-core/playability/required_solver/required_choice_problem.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::string_view two_choice_limit = "required 2SAT solver needs at most two limb choices";

// One limb that may play a required hit, with what it would occupy.
struct Candidate {
    Limb limb = Limb::RightHand;
    ClaimSet claims{};
};

// A required hit as a 2-SAT variable: its candidates in preference order.
struct RequiredHit {
    std::uint64_t hit = 0;
    HiHatDuty duty;
    // Two slots are enough because 2-SAT allows two choices per variable. The solver answers with
    // an index into this array, so its order must stay the order in which the pair constraints
    // number the choices.
    std::array<Candidate, 2> candidates{};
    std::size_t candidate_count = 0;
};

// The assignments made so far, with the claims every later stroke is tested against.
struct Placement {
    // The two vectors grow in step: claims[i] belongs to assignments[i] for as long as strokes are
    // being placed.
    std::vector<DrumLimbAssignment> assignments;
    std::vector<ClaimSet> claims;
};

DrumKitError hit_error(DrumKitError::Kind kind, std::uint64_t hit) { return DrumKitError{kind, {}, hit}; }

DrumKitError setup_error(std::string_view text) {
    return DrumKitError{DrumKitError::Kind::InvalidSetup, std::string(text), 0};
}

// The solver speaks of variables, which are positions in the required list and not in the caller's
// hits, so the lookup turns them back into hit indices. With hits 0, 1 and 2 at ticks 3000, 1100
// and 1000, variable 0 is hit 2.
DrumKitError solver_error(const RequiredSolverError& error, std::span<const RequiredHit> required) {
    using Kind = RequiredSolverError::Kind;
    switch (error.kind) {
        case Kind::EmptyDomain:
        case Kind::Unsatisfiable:
            return hit_error(DrumKitError::Kind::NoWitness, required[error.variable].hit);
        case Kind::TooManyChoices:
            return setup_error(two_choice_limit);
        case Kind::TooManyVariables:
            return DrumKitError{DrumKitError::Kind::EventCountExceeded, {}, 0};
        case Kind::WorkBudget:
            return drum_work_budget_error();
    }
    base::invariant_failure("required solver error kind");
}

// Required hits in variable order: by start tick, then kind, then index.
std::vector<std::uint64_t> required_order(std::span<const DrumHit> hits, std::span<const DrumHitClass> classes) {
    std::vector<std::uint64_t> order;
    for (std::uint64_t index = 0; index < hits.size(); ++index) {
        if (classes[index] == DrumHitClass::Required) order.push_back(index);
    }
    // The index makes each key unique, so the order of variables is the same on each run even
    // though std::sort is not stable.
    std::sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
        return std::tuple(hits[a].start, hits[a].kind, a) < std::tuple(hits[b].start, hits[b].kind, b);
    });
    return order;
}

// Optional hits in placement order: loudest first, then by start tick, then index.
std::vector<std::uint64_t> optional_order(std::span<const DrumHit> hits, std::span<const DrumHitClass> classes) {
    std::vector<std::uint64_t> order;
    for (std::uint64_t index = 0; index < hits.size(); ++index) {
        if (classes[index] == DrumHitClass::Optional) order.push_back(index);
    }
    std::sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
        // Negating the velocity puts the loudest first: 50 and 30 become -50 and -30. Equal
        // velocities fall back to the earlier start.
        return std::tuple(-int{hits[a].velocity}, hits[a].start, a) <
               std::tuple(-int{hits[b].velocity}, hits[b].start, b);
    });
    return order;
}

// Builds one variable per required hit, in the given order. A hi-hat duty that the setup cannot
// provide ends the call here, because a required hit cannot be dropped. The duty belongs to the
// hit and is shared by its candidates, while the claims are computed for each limb.
std::expected<std::vector<RequiredHit>, DrumKitError> required_candidates(std::span<const DrumHit> hits,
                                                                          std::span<const std::uint64_t> order,
                                                                          const DrumKitRules& rules,
                                                                          WorkCounter& work) {
    std::vector<RequiredHit> required;
    required.reserve(order.size());
    for (const std::uint64_t index : order) {
        const DrumHit& hit = hits[index];
        auto duty = hihat_duty_for_hit(hit, index, rules);
        if (!duty) return std::unexpected(duty.error());
        RequiredHit entry{index, *duty, {}, 0};
        const LimbChoices choices = limb_choices(hit.kind, rules);
        for (const Limb limb : choices.list()) {
            if (!spend_work(work)) return std::unexpected(drum_work_budget_error());
            auto claims = limb_claims(hit, entry.duty, limb, rules);
            if (!claims) return std::unexpected(claims.error());
            entry.candidates[entry.candidate_count++] = Candidate{limb, *claims};
        }
        required.push_back(std::move(entry));
    }
    return required;
}

// Adds "not both" for every pair of conflicting candidates of two different required hits.
std::expected<void, DrumKitError> add_pair_constraints(RequiredChoiceProblem& problem,
                                                       std::span<const RequiredHit> required, const DrumKitRules& rules,
                                                       WorkCounter& work) {
    // Visits each pair of hits once, with q before p, and tries each combination of their limbs.
    // Twelve hits with two candidates each give 66 pairs and 264 checks, so the cost grows with
    // the square of the part and is charged to the work counter.
    for (std::size_t p = 0; p < required.size(); ++p) {
        for (std::size_t q = 0; q < p; ++q) {
            for (std::size_t u = 0; u < required[q].candidate_count; ++u) {
                for (std::size_t n = 0; n < required[p].candidate_count; ++n) {
                    const auto compatible = claims_compatible(required[p].candidates[n].claims,
                                                              required[q].candidates[u].claims, rules, work);
                    if (!compatible) return std::unexpected(compatible.error());
                    if (*compatible) continue;
                    const LiteralNode q_takes_u = choice_literal(q, u);
                    const LiteralNode p_takes_n = choice_literal(p, n);
                    // One "not both" becomes two implications, since 2-SAT needs the
                    // contrapositive as well: if q takes u then p does not take n, and if p takes
                    // n then q does not take u. For two snares 100 ticks apart under a limit of
                    // 106, left with left and right with right conflict. That adds four
                    // implications and leaves only alternating hands.
                    for (const auto& [source, target] : {std::pair{q_takes_u, negated_literal(p_takes_n)},
                                                         std::pair{p_takes_n, negated_literal(q_takes_u)}}) {
                        auto added = add_implication(problem, source, target, work);
                        if (!added) return std::unexpected(solver_error(added.error(), required));
                    }
                }
            }
        }
    }
    return {};
}

// The required hits' limbs, solved exactly.
std::expected<Placement, DrumKitError> place_required(std::span<const RequiredHit> required, const DrumKitRules& rules,
                                                      WorkCounter& work) {
    std::vector<std::uint64_t> domains;
    domains.reserve(required.size());
    for (const RequiredHit& entry : required) domains.push_back(entry.candidate_count);
    auto problem = new_required_choice_problem(domains, work);
    if (!problem) {
        // No pair of hits has been compared yet, so a contradiction at this point would mean a
        // broken solver and not an unplayable part.
        if (problem.error().kind == RequiredSolverError::Kind::Unsatisfiable) {
            base::invariant_failure(
                "internal error: entered unreachable code: a graph with only domain units is "
                "satisfiable");
        }
        return std::unexpected(solver_error(problem.error(), required));
    }
    if (auto added = add_pair_constraints(*problem, required, rules, work); !added) {
        return std::unexpected(added.error());
    }
    auto choices = solve_required_choices(*problem, work);
    if (!choices) return std::unexpected(solver_error(choices.error(), required));
    // The loop below reads one choice per variable, so the lengths must agree before it indexes.
    if (choices->size() != required.size()) {
        return std::unexpected(setup_error("required candidate table has a different length"));
    }

    Placement placement;
    placement.assignments.reserve(required.size());
    placement.claims.reserve(required.size());
    for (std::size_t variable = 0; variable < required.size(); ++variable) {
        if (!spend_work(work)) return std::unexpected(drum_work_budget_error());
        const RequiredHit& entry = required[variable];
        const Candidate& chosen = entry.candidates[(*choices)[variable]];
        placement.assignments.push_back(DrumLimbAssignment{entry.duty, entry.hit, chosen.limb});
        placement.claims.push_back(chosen.claims);
    }
    return placement;
}

// Adds each optional hit with the first limb that fits everything placed so far, or omits it.
std::expected<void, DrumKitError> place_optional(std::span<const DrumHit> hits, std::span<const std::uint64_t> order,
                                                 const DrumKitRules& rules, WorkCounter& work, Placement& placement,
                                                 std::vector<std::uint64_t>& omitted) {
    for (const std::uint64_t index : order) {
        const DrumHit& hit = hits[index];
        auto duty = hihat_duty_for_hit(hit, index, rules);
        if (!duty) {
            const auto kind = duty.error().kind;
            // A gesture the setup cannot perform merely costs an optional hit its place. Other
            // errors still end the call.
            if (kind != DrumKitError::Kind::HiHatHardwareMissing && kind != DrumKitError::Kind::UnsupportedChoke) {
                return std::unexpected(duty.error());
            }
            omitted.push_back(index);
            continue;
        }
        bool placed = false;
        const LimbChoices choices = limb_choices(hit.kind, rules);
        for (const Limb limb : choices.list()) {
            if (!spend_work(work)) return std::unexpected(drum_work_budget_error());
            auto claims = limb_claims(hit, *duty, limb, rules);
            if (!claims) return std::unexpected(claims.error());
            // Tests against everything placed so far, required hits included, and never moves an
            // earlier placement. This is why the order matters: a hit tried first can take the
            // hand that a later one needed.
            auto fits = assignment_fits(*claims, placement.claims, rules, work);
            if (!fits) return std::unexpected(fits.error());
            if (!*fits) continue;
            placement.assignments.push_back(DrumLimbAssignment{*duty, index, limb});
            placement.claims.push_back(*claims);
            placed = true;
            break;
        }
        if (!placed) omitted.push_back(index);
    }
    return {};
}

}  // namespace

std::expected<DrumLimbPlan, DrumKitError> solve_drum_limbs(const DrummerSetup& setup, const sequencer::Song& song,
                                                           std::span<const DrumHit> hits, float tempo_ceiling) {
    auto inputs = validate_drum_inputs(setup, song, hits, tempo_ceiling);
    if (!inputs) return std::unexpected(inputs.error());
    // Counting starts after validation, so the budget pays only for building candidates, solving
    // and placing.
    WorkCounter work{0, setup.work_budget};

    const auto order = required_order(hits, inputs->classes);
    auto required = required_candidates(hits, order, inputs->rules, work);
    if (!required) return std::unexpected(required.error());
    auto placement = place_required(*required, inputs->rules, work);
    if (!placement) return std::unexpected(placement.error());

    std::vector<std::uint64_t> omitted;
    if (auto optional =
            place_optional(hits, optional_order(hits, inputs->classes), inputs->rules, work, *placement, omitted);
        !optional) {
        return std::unexpected(optional.error());
    }
    // Reached when the hits were all optional and none could be placed. An empty hit list is
    // different: it succeeds with an empty plan.
    if (!hits.empty() && placement->assignments.empty()) {
        return std::unexpected(DrumKitError{DrumKitError::Kind::EmptyResult, {}, 0});
    }

    DrumLimbPlan plan;
    plan.assignments = std::move(placement->assignments);
    // Placement put the required hits first and the optional ones after them by loudness. Sorting
    // has to wait until nothing more is placed, because it breaks the pairing with the claims.
    std::sort(plan.assignments.begin(), plan.assignments.end(),
              [&](const DrumLimbAssignment& a, const DrumLimbAssignment& b) {
                  return std::tuple(hits[a.hit].start, a.hit) < std::tuple(hits[b.hit].start, b.hit);
              });
    std::sort(omitted.begin(), omitted.end());
    plan.omitted = std::move(omitted);
    plan.required_count = required->size();
    plan.work_used = work.used;
    plan.simplified = !plan.omitted.empty();
    return plan;
}

}  // namespace tarvel::arranger
