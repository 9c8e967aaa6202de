/*
 * Settles the bass and drum seeds of a plan and stores them on it, so that a later plan can lock a
 * part to them. capture_sampled_seeds validates its inputs, resolves a pair per section, or one
 * for the whole plan when it has no sections, then sets the schema and validates the result. A
 * locked part may reuse the earlier seed only after the helpers have matched clock and position in
 * both plans; otherwise the call returns an error and no plan.
 */
#include "arranger-core/plan/validation/sampled_seeds.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "arranger-core/plan/validation/plan_validation.hpp"

namespace tarvel::arranger {
namespace {

std::unexpected<GenerationError> locked_error(std::string_view text) {
    return std::unexpected(GenerationError{GenerationError::LockedIncompatible{std::string(text)}});
}

MotifSeedLocks locks_of(const GenerationOptions& options) { return {options.locks.bass, options.locks.drums}; }

// One locked part is enough to demand a previous plan. Locks on parts other than bass and drums do
// not count here.
bool is_locked(const GenerationOptions& options) { return options.locks.bass != 0 || options.locks.drums != 0; }

bool same_clock(const AccompanimentPlan& a, const AccompanimentPlan& b) {
    // Tempos are compared by their bits, so there is no tolerance: the smallest change breaks a
    // lock.
    return std::bit_cast<std::uint32_t>(a.tempo) == std::bit_cast<std::uint32_t>(b.tempo) &&
           a.ticks_per_quarter == b.ticks_per_quarter && a.numerator == b.numerator && a.denominator == b.denominator;
}

// The pointer leads into the plan's own vector and is valid only while that stays unchanged. A
// section that is played several times is represented by its first occurrence.
const SectionOccurrence* first_occurrence(const AccompanimentPlan& plan, const std::string& key) {
    const auto found = std::ranges::find(plan.occurrences, key, &SectionOccurrence::source_key);
    return found == plan.occurrences.end() ? nullptr : &*found;
}

// Null stands both for a plan without a chart clock and for a clock that lacks this key.
const CapturedChartSource* chart_source(const AccompanimentPlan& plan, const std::string& key) {
    if (!plan.chart_clock) return nullptr;
    const auto found = plan.chart_clock->sources.find(key);
    return found == plan.chart_clock->sources.end() ? nullptr : &found->second;
}

// The missing cases are refused first, because the geometry comparison reads through both
// occurrence pointers.
std::expected<SeedPair, GenerationError> previous_section_pair(const AccompanimentPlan& plan,
                                                               const std::optional<AccompanimentPlan>& previous,
                                                               const std::string& key) {
    if (!previous) return locked_error("locked sampled source has no previous capture");
    const SectionOccurrence* current = first_occurrence(plan, key);
    if (current == nullptr) return locked_error("sampled source has no canonical mapping");
    const SectionOccurrence* earlier = first_occurrence(*previous, key);
    if (earlier == nullptr) return locked_error("locked sampled source has no previous canonical mapping");
    const CapturedChartSource* current_chart = chart_source(plan, key);
    const CapturedChartSource* earlier_chart = chart_source(*previous, key);
    // Charts agree when both are absent or both are present and equal. The first half has to come
    // first: it ensures that the earlier pointer is set whenever the current one is.
    const bool charts_agree = (current_chart == nullptr) == (earlier_chart == nullptr) &&
                              (current_chart == nullptr || *current_chart == *earlier_chart);
    // A section that only moved is refused like one that changed length, since its start is
    // compared too.
    if (current->source_start != earlier->source_start || current->source_end != earlier->source_end ||
        !same_clock(plan, *previous) || !charts_agree) {
        return locked_error("locked sampled source clock/geometry changed");
    }
    return section_part_seeds(*previous, key);
}

std::expected<SeedPair, GenerationError> plan_level_pair(const AccompanimentPlan& plan,
                                                         const std::optional<AccompanimentPlan>& previous) {
    const SeedPair fresh = fresh_seed_pair(plan.options);
    // Without a lock the previous plan is not looked at, so it may be missing or quite different.
    if (!is_locked(plan.options)) return resolve_motif_seed(fresh, locks_of(plan.options), std::nullopt);
    if (!previous) return locked_error("locked sampled voice has no previous capture");
    // A previous plan with sections has its seeds spread over them, so it offers no single pair
    // for this plan.
    if (!previous->sections.empty() || !same_clock(plan, *previous) || plan.length_ticks != previous->length_ticks ||
        plan.chart_clock != previous->chart_clock) {
        return locked_error("locked sampled voice changed its global clock/source address space");
    }
    // A previous plan without captured seeds still counts: its pair is computed again from its own
    // options.
    const SeedPair earlier =
        previous->sampled_seeds ? previous->sampled_seeds->plan : fresh_seed_pair(previous->options);
    return resolve_motif_seed(fresh, locks_of(plan.options), earlier);
}

}  // namespace

// The plan is taken by value, so an error leaves the caller's copy as it was.
std::expected<AccompanimentPlan, GenerationError> capture_sampled_seeds(
    AccompanimentPlan plan, const std::optional<AccompanimentPlan>& previous) {
    if (auto valid = validate_accompaniment_plan(plan); !valid) return std::unexpected(valid.error());
    // An invalid previous plan is refused even when nothing is locked.
    if (previous) {
        if (auto valid = validate_accompaniment_plan(*previous); !valid) return std::unexpected(valid.error());
    }
    CapturedSampledSeeds seeds;
    if (!plan.sections.empty()) {
        for (const auto& [key, arrangement] : plan.sections) {
            // Stays empty for an unlocked section, which then needs no counterpart in the previous
            // plan.
            std::optional<SeedPair> earlier;
            if (is_locked(arrangement.options)) {
                auto pair = previous_section_pair(plan, previous, key);
                if (!pair) return std::unexpected(pair.error());
                earlier = *pair;
            }
            auto merged =
                resolve_motif_seed(fresh_seed_pair(arrangement.options), locks_of(arrangement.options), earlier);
            if (!merged) return std::unexpected(merged.error());
            seeds.sections.emplace(key, *merged);
        }
        // With sections the locks were settled above, so the plan-level pair is simply fresh and
        // the plan's own locks are not consulted.
        seeds.plan = fresh_seed_pair(plan.options);
    } else {
        auto pair = plan_level_pair(plan, previous);
        if (!pair) return std::unexpected(pair.error());
        seeds.plan = *pair;
    }
    seeds.revision = captured_seed_revision;
    plan.sampled_seeds = std::move(seeds);
    // The order is a precedence: a plan with a chart clock and a rhythm capture takes the chart
    // clock schema. This has to follow the move above and precede the last validation, which
    // checks the seeds against the schema.
    set_effective_schema_version(plan, plan.chart_clock      ? plan_schema::chart_clock
                                       : plan.rhythm_capture ? plan_schema::rhythm_capture
                                                             : plan_schema::sampled_seeds);
    if (auto valid = validate_accompaniment_plan(plan); !valid) return std::unexpected(valid.error());
    return plan;
}

}  // namespace tarvel::arranger
