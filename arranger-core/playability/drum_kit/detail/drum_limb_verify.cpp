// The verifier of stored limb plans: the solver's validation, then every stored choice re-proved.
#include "arranger-core/playability/drum_kit/drum_limb_solver.hpp"

#include <algorithm>

#include "arranger-core/playability/drum_kit/detail/drum_inputs.hpp"

namespace tarvel::arranger {

namespace {

std::unexpected<DrumKitError> witness_error(std::string_view text) {
    return std::unexpected(DrumKitError{DrumKitError::Kind::InvalidWitness, std::string(text), 0});
}

// The permitted limbs depend on both the drum kind and the rules, so a limb accepted under one
// setup can be refused under another.
bool limb_allowed(DrumKind kind, Limb limb, const DrumKitRules& rules) {
    const LimbChoices choices = limb_choices(kind, rules);
    const auto limbs = choices.list();
    return std::find(limbs.begin(), limbs.end(), limb) != limbs.end();
}

}  // namespace

// Returns success only if the inputs validate, each assignment passes in plan order, and assigned
// plus omitted hits cover the whole score. The first failure ends the check; errors from
// validation and the helper calls are passed on unchanged, while a mismatch in the plan itself
// becomes InvalidWitness.
std::expected<void, DrumKitError> verify_drum_limb_plan(const DrummerSetup& setup, const sequencer::Song& song,
                                                        std::span<const DrumHit> hits, float tempo_ceiling,
                                                        const DrumLimbPlan& plan) {
    auto inputs = validate_drum_inputs(setup, song, hits, tempo_ceiling);
    if (!inputs) return std::unexpected(inputs.error());
    const DrumKitRules& rules = inputs->rules;
    WorkCounter work{0, setup.work_budget};

    // One flag per hit, shared by both loops, so a hit can't be assigned twice, omitted twice, or
    // both assigned and omitted.
    std::vector<bool> seen(hits.size(), false);
    std::vector<ClaimSet> accepted;
    accepted.reserve(plan.assignments.size());
    for (const DrumLimbAssignment& assignment : plan.assignments) {
        // This bound must come first, because the index is then used on both hits and seen.
        if (assignment.hit >= hits.size()) return witness_error("event index");
        const DrumHit& hit = hits[assignment.hit];
        if (seen[assignment.hit] || !limb_allowed(hit.kind, assignment.limb, rules)) {
            return witness_error("duplicate, limb, or hi-hat duty");
        }
        // The duty is derived again from the hit and the rules; the stored one is only compared
        // with it, and the claims below use the derived value.
        auto duty = hihat_duty_for_hit(hit, assignment.hit, rules);
        if (!duty) return std::unexpected(duty.error());
        if (*duty != assignment.duty) return witness_error("duplicate, limb, or hi-hat duty");
        auto claims = limb_claims(hit, *duty, assignment.limb, rules);
        if (!claims) return std::unexpected(claims.error());
        // At this point accepted holds just the claims of earlier assignments, so the current one
        // is never tested against itself.
        auto fits = assignment_fits(*claims, accepted, rules, work);
        if (!fits) return std::unexpected(fits.error());
        if (!*fits) return witness_error("recovery, travel, or hi-hat conflict");
        seen[assignment.hit] = true;
        accepted.push_back(*claims);
    }

    for (const std::uint64_t index : plan.omitted) {
        // The range test short-circuits before either lookup. Only hits classed Optional may be
        // left out.
        if (index >= hits.size() || seen[index] || inputs->classes[index] != DrumHitClass::Optional) {
            return witness_error("omitted required or duplicate event");
        }
        seen[index] = true;
    }

    const auto required_count =
        static_cast<std::uint64_t>(std::count(inputs->classes.begin(), inputs->classes.end(), DrumHitClass::Required));
    // With three hits and one omitted, simplified must be true; with none omitted it must be
    // false. A non-empty score whose hits are all omitted fails, while an empty score passes with
    // no assignments.
    const bool covered = std::all_of(seen.begin(), seen.end(), [](bool hit_seen) { return hit_seen; }) &&
                         plan.work_used <= setup.work_budget && plan.required_count == required_count &&
                         plan.simplified == !plan.omitted.empty() && (hits.empty() || !plan.assignments.empty());
    if (!covered) return witness_error("score coverage");
    return {};
}

}  // namespace tarvel::arranger
