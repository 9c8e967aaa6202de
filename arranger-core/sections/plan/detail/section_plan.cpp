/*
 * Composes each distinct source section of a performance once, then lays the results out over
 * every occurrence to form one accompaniment plan. plan_section_arrangement drives the rest: it
 * compiles the performance, composes section by section, lets the reachability check settle the
 * bass for the whole performance, and copies the drums onto the performed clock. The same
 * SectionPlanMode goes to extraction, composition and recomposition, so a section stays on the
 * chart or the practice path throughout. The first failure is returned as a GenerationError and no
 * partial plan leaves the planner.
 */
#include "arranger-core/sections/plan/section_plan.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "arranger-core/plan/chart/plan.hpp"
#include "arranger-core/plan/generation_entry/chart_meter_composition.hpp"
#include "arranger-core/plan/section_arrangement/section_source.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/playability/drum_recovery/drum_recovery_witness.hpp"
#include "arranger-core/sections/bass/detail/reachability.hpp"
#include "arranger-core/sections/plan/detail/section_errors.hpp"
#include "arranger-core/sections/plan/section_composition.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

// Running bass and drum counts within the plan totals.
struct NoteTotals {
    std::uint64_t bass = 0;
    std::uint64_t drums = 0;
};

// Adds both counts or neither: the sums are checked for overflow and against the limits before
// totals is written, so a failed call leaves it unchanged. A sum equal to its limit still passes.
std::expected<void, GenerationError> add_note_totals(NoteTotals& totals, std::uint64_t bass, std::uint64_t drums) {
    const auto b = base::checked_add(totals.bass, bass);
    const auto d = base::checked_add(totals.drums, drums);
    if (!b || !d || *b > max_plan_bass_events || *d > max_plan_drum_hits) {
        return std::unexpected(message_error("section arrangement exceeds the supported total note count"));
    }
    totals = {*b, *d};
    return {};
}

// A nonzero guitar lock counts even when no guitar options are set.
bool has_guitar(const BandSettings& settings) {
    return settings.options.guitar.has_value() || settings.options.locks.guitar != 0;
}

// Zero means unlocked. One locked part is enough to make the planner fetch a segment of the
// previous plan.
bool has_part_lock(const GenerationOptions& options) { return options.locks.bass != 0 || options.locks.drums != 0; }

std::expected<sequencer::Song, GenerationError> section_source_song(const sequencer::Song& song, const std::string& key,
                                                                    SectionPlanMode mode) {
    return mode.chart ? extract_section_source_song(song, key) : extract_practice_section_source_song(song, key);
}

// The chart path takes precedence and never reads mode.practice.
std::expected<AccompanimentPlan, GenerationError> compose_section(SectionPlanMode mode, const sequencer::Song& source,
                                                                  const StyleManifest& manifest,
                                                                  const GenerationOptions& options,
                                                                  const std::optional<AccompanimentPlan>& reference) {
    return mode.chart ? compose_chart_section(source, manifest, options, reference)
                      : compose_slow_practice_section(mode.practice, source, manifest, options, reference);
}

// The previous plan's segment of a locked section, checked against the section's chart clock.
std::expected<AccompanimentPlan, GenerationError> locked_reference(const sequencer::Song& song, const std::string& key,
                                                                   const sequencer::Song& source,
                                                                   const GenerationOptions& options,
                                                                   const std::optional<AccompanimentPlan>& previous,
                                                                   SectionPlanMode mode) {
    if (!previous)
        return std::unexpected(locked_incompatible_error("locked section tracks require a previous accompaniment"));
    // The first match wins. If the previous plan played A, B, A, a lock on A takes its reference
    // from the first A.
    const auto occurrence = std::find_if(previous->occurrences.begin(), previous->occurrences.end(),
                                         [&](const SectionOccurrence& o) { return o.source_key == key; });
    if (occurrence == previous->occurrences.end()) {
        return std::unexpected(
            locked_incompatible_error("the previous plan has no verifiable mapping for this locked section"));
    }
    if (mode.chart) {
        // Tested before the capture below, because the pulse policy is one of the inputs that
        // capture is built from.
        if (pulse_policy_of(options) == plain_pulse_policy) {
            return std::unexpected(message_error("a chart source lock needs its explicit pulse policy"));
        }
        auto section = find_band_source_section(song, key);
        if (!section) return std::unexpected(std::move(section.error()));
        // The capture uses the present options' meter revision and pulse policy, so the comparison
        // below covers the options as well as the song.
        auto captured = capture_chart_source(source, section->start_tick, chart_meter_revision_of(options),
                                             pulse_policy_of(options));
        if (!captured) return std::unexpected(std::move(captured.error()));
        // A previous plan without a chart clock, one without an entry for this key, and one with a
        // different entry all give false and end in the same error.
        const bool same_clock = previous->chart_clock && [&] {
            const auto& sources = previous->chart_clock->sources;
            const auto entry = sources.find(key);
            return entry != sources.end() && entry->second == *captured;
        }();
        if (!same_clock) {
            return std::unexpected(locked_incompatible_error(
                "locked source changed its canonical address, meter map, grouping, phase or player "
                "pulse"));
        }
    }
    return extract_plan_segment(*previous, *occurrence);
}

// An identity performance keeps the source key. Otherwise the label is unique to the repeat and
// counts from one: id 7 with repeat_ordinal 0 becomes performance-section:7:1.
std::string performed_section_label(const SectionOccurrence& occurrence, bool identity) {
    return identity ? occurrence.source_key
                    : fmt::format("performance-section:{}:{}", occurrence.occurrence_id, occurrence.repeat_ordinal + 1);
}

// The bass each section contributes at the maximum clock: its own, or the section composed again
// at that tempo when its catalogue recipe plays differently there.
std::expected<MaxClockReferences, GenerationError> max_clock_references(
    const SectionPlans& plans, const std::map<std::string, sequencer::Song>& sources, float max_tempo, float song_tempo,
    SectionPlanMode mode) {
    MaxClockReferences references;
    for (const auto& [key, plan] : plans) {
        const auto& manifest = plan.style_manifest;
        // Any one of these keeps the composed bass. A locked bass must not be recomposed, and at
        // an unchanged tempo there is nothing to recompose. The tempo comparison is exact, so even
        // a tiny difference leads to recomposition for a matching catalogue recipe.
        const bool own = plan.options.locks.bass != 0 || !manifest || manifest->recipeRevision != 4 ||
                         !manifest->engine.catalogRecipe || max_tempo == song_tempo;
        if (own) {
            references.emplace(key, plan.bass);
            continue;
        }
        // A copy, so the stored source keeps the song's own tempo. The lookup relies on the caller
        // filling sources and plans with the same keys.
        auto source = sources.at(key);
        source.tempo = max_tempo;
        // Only the bass of this composition is used: a drums lock has no reference plan here.
        auto options = plan.options;
        // A bass lock has already been handled above, so after this neither part is locked and
        // composing without a reference is consistent.
        options.locks.drums = 0;
        auto recomposed = compose_section(mode, source, *manifest, options, std::nullopt);
        if (!recomposed) return std::unexpected(std::move(recomposed.error()));
        references.emplace(key, std::move(recomposed->bass));
    }
    return references;
}

}  // namespace

// Keeps the order of the performed parts. The planner depends on it when it takes the first
// occurrence as the base of the plan.
std::vector<SectionOccurrence> performed_occurrences(const sequencer::PerformedSong& performed) {
    std::vector<SectionOccurrence> occurrences;
    occurrences.reserve(performed.parts.size());
    for (const auto& part : performed.parts) {
        // Values are matched to fields by position, so swapping fields of the same type in
        // SectionOccurrence would still compile but mix up source and performance ticks.
        occurrences.push_back(SectionOccurrence{part.step_id, part.section_id, part.source_start, part.source_end,
                                                part.performance_start, part.performance_end, part.repetition});
    }
    return occurrences;
}

// Searches for a witness and then verifies it. Both steps must receive the same sorted hits, song,
// tempo and recovery limits, or the second would judge a different problem.
std::expected<void, GenerationError> verify_drum_recovery_at(std::span<const DrumHit> hits, const sequencer::Song& song,
                                                             float tempo) {
    std::vector<DrumHit> sorted(hits.begin(), hits.end());
    // Sorts a copy, leaving the caller's hits alone. Hits with the same start keep their incoming
    // order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DrumHit& a, const DrumHit& b) { return a.start < b.start; });
    auto witness = find_drum_recovery_witness(section_hand_recovery_ms, section_foot_recovery_ms, song, sorted, tempo);
    if (!witness) return std::unexpected(std::move(witness.error()));
    return verify_drum_recovery_witness(section_hand_recovery_ms, section_foot_recovery_ms, song, sorted, tempo,
                                        *witness);
}

// Settings may name sections that are not performed. They are left out of the result, but they
// still count towards the size limit, and guitar in one of them refuses the whole request.
std::expected<AccompanimentPlan, GenerationError> plan_section_arrangement(
    const sequencer::Song& song, const sequencer::PerformanceSequence& sequence, const BandSettingsMap& settings,
    const std::optional<AccompanimentPlan>& previous, SectionPlanMode mode) {
    if (std::any_of(settings.begin(), settings.end(), [](const auto& entry) { return has_guitar(entry.second); }) ||
        (previous && previous->guitar_source)) {
        return std::unexpected(message_error("guitar source composition requires the shared guitar planner adapter"));
    }
    const bool practice = !mode.chart && mode.practice;
    if (practice && (!song.meter_map.empty() || !song.playback_instructions.empty())) {
        return std::unexpected(
            invalid_song_error("slow-practice section generation does not yet admit meter maps or played controls; "
                               "they cannot be discarded"));
    }
    if (mode.chart && !song.playback_instructions.empty()) {
        return std::unexpected(
            invalid_song_error("chart source generation requires ordinary captured notes; apply played controls "
                               "independently on the performed clock"));
    }
    auto performed = sequencer::compile_performance(song, sequence);
    if (!performed) return std::unexpected(invalid_song_error(sequencer::to_string(performed.error())));
    // Tests the compiled song, not the source song checked above, so a request can pass the first
    // test and still be refused here.
    if (practice && (!performed->song.meter_map.empty() || !performed->song.playback_instructions.empty())) {
        return std::unexpected(
            invalid_song_error("slow-practice section generation requires a uniform phase-aligned performance; use the "
                               "meter-aware adapter for partial/reordered timing"));
    }
    const auto occurrences = performed_occurrences(*performed);
    // Refusing an empty performance here is what allows occurrences.front() to be used later
    // without a check.
    if (settings.size() > max_section_arrangements || occurrences.empty()) {
        return std::unexpected(message_error("section arrangements require a bounded, nonempty performance"));
    }
    // The whole previous plan is validated before any segment is cut from it, and an invalid one
    // fails the request even if no section is locked.
    if (previous) {
        if (auto valid = validate_accompaniment_plan(*previous); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
    }

    // These three maps get the same keys in the loop below, which the later lookups by source key
    // rely on.
    SectionPlans plans;
    BandSettingsMap planned;
    std::map<std::string, sequencer::Song> sources;
    // Counts each section once, while performed_totals further down counts every repeat. With 100
    // bass notes in A, 50 in B and the order A, B, A, the two bass totals are 150 and 250.
    NoteTotals totals;
    for (const auto& occurrence : occurrences) {
        const auto& key = occurrence.source_key;
        // A repeat reuses the plan composed at the section's first occurrence.
        if (plans.contains(key)) continue;
        const auto entry = settings.find(key);
        if (entry == settings.end()) {
            return std::unexpected(message_error(fmt::format("missing band settings for section '{}'", key)));
        }
        auto manifest = resolve_section_style_manifest(entry->second);
        if (!manifest) return std::unexpected(std::move(manifest.error()));
        const auto& options = entry->second.options;
        if (auto valid = validate_generation_options(options); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        auto source = section_source_song(song, key, mode);
        if (!source) return std::unexpected(std::move(source.error()));

        // Stays empty for a section without a bass or drums lock, even when a previous plan was
        // given.
        std::optional<AccompanimentPlan> reference;
        if (has_part_lock(options)) {
            auto segment = locked_reference(song, key, *source, options, previous, mode);
            if (!segment) return std::unexpected(std::move(segment.error()));
            reference = std::move(*segment);
        }
        auto plan = compose_section(mode, *source, *manifest, options, reference);
        if (!plan) return std::unexpected(std::move(plan.error()));
        if (auto added = add_note_totals(totals, plan->bass.size(), plan->drums.size()); !added) {
            return std::unexpected(added.error());
        }
        // Stores the resolved manifest in place of the caller's settings. It is moved only now
        // because composition above still reads it.
        planned.emplace(key, BandSettings{entry->second.style_id, std::move(*manifest), options});
        plans.emplace(key, std::move(*plan));
        // Kept for max_clock_references, which may compose the section again at a higher tempo.
        sources.emplace(key, std::move(*source));
    }

    // Runs before the reachability check and the layout, so a performance with too many repeated
    // notes is refused before its drums are copied.
    NoteTotals performed_totals;
    for (const auto& occurrence : occurrences) {
        const auto plan = plans.find(occurrence.source_key);
        // The loop above planned every key, so a miss is a programming error and not a
        // GenerationError.
        if (plan == plans.end()) base::invariant_failure("a section plan for every occurrence");
        if (auto added = add_note_totals(performed_totals, plan->second.bass.size(), plan->second.drums.size());
            !added) {
            return std::unexpected(added.error());
        }
    }

    const auto& performed_song = performed->song;
    const float max_tempo = max_clock_tempo(plans, song.tempo);
    auto references = max_clock_references(plans, sources, max_tempo, song.tempo, mode);
    if (!references) return std::unexpected(std::move(references.error()));
    auto reachability =
        check_section_reachability(performed_song, occurrences, performed->identity, plans, *references, max_tempo);
    if (!reachability) return std::unexpected(std::move(reachability.error()));

    // The first performed section is the base. Any field not overwritten below keeps that
    // section's value.
    AccompanimentPlan plan = clone_accompaniment_plan(plans.at(occurrences.front().source_key));
    // Cleared so that the base section's values are not mistaken for the merged result.
    plan.sampled_performance = 0;
    plan.sampled_performance_revision = 0;
    plan.sampled_performance_laws.clear();
    // One sampled section marks the whole plan, and the highest revision wins. Sampled sections at
    // revisions 2 and 3 beside an unsampled one give flag 1, revision 3 and per-section laws 2, 3
    // and 0.
    for (const auto& [key, section] : plans) {
        if (section.sampled_performance == 1) {
            plan.sampled_performance = 1;
            plan.sampled_performance_revision =
                std::max(plan.sampled_performance_revision, section.sampled_performance_revision);
        }
        plan.sampled_performance_laws.emplace(
            key, section.sampled_performance != 0 ? section.sampled_performance_revision : 0);
    }
    // One slow-practice section is enough to raise the schema version, but chart mode takes
    // precedence over it.
    const bool slow = std::any_of(planned.begin(), planned.end(),
                                  [](const auto& entry) { return entry.second.options.slow_practice.has_value(); });
    plan.schema_version =
        mode.chart ? plan_schema::chart_clock : (slow ? plan_schema::sampled_seeds : plan_schema::with_occurrences);
    // The clone carries the length of a single section, so it is replaced by that of the whole
    // performance.
    plan.length_ticks = performed_song.length_ticks;
    if (mode.chart) {
        plan.numerator = performed_song.time_signature.numerator;
        plan.denominator = performed_song.time_signature.denominator;
    }
    // This bass already spans the performance and needs no shifting, unlike the drums. The
    // per-section references served only as input to the check.
    plan.bass = std::move(reachability->bass);
    // Without this the first section's drums would appear twice, once from the clone and once from
    // the layout loop.
    plan.drums.clear();
    plan.explanations.clear();
    for (const auto& [key, section] : plans) {
        // Explanations are added once per section, not once per occurrence.
        plan.explanations.insert(plan.explanations.end(), section.explanations.begin(), section.explanations.end());
    }
    plan.explanations.insert(plan.explanations.end(), reachability->lines.begin(), reachability->lines.end());
    plan.sections = planned;
    plan.occurrences = occurrences;

    // Starts with the full bass count, so each step below adds zero bass and only the drums grow.
    NoteTotals laid_out{plan.bass.size(), 0};
    for (const auto& occurrence : occurrences) {
        const auto& section = plans.at(occurrence.source_key);
        if (auto added = add_note_totals(laid_out, 0, section.drums.size()); !added) {
            return std::unexpected(added.error());
        }
        const auto label = performed_section_label(occurrence, performed->identity);
        for (const auto& hit : section.drums) {
            auto copy = hit;
            // Hit starts are relative to their section. A hit at 480 in an occurrence starting at
            // 3840 lands on 4320.
            copy.start = base::saturating_add(hit.start, occurrence.performance_start);
            copy.section_id = label;
            // Gives repeats distinct chord ids: chord 5 in id 7 with repeat_ordinal 1 becomes
            // performance-chord:7:2:5. Hits without a chord stay without one.
            if (!performed->identity && hit.chord_id) {
                copy.chord_id = fmt::format("performance-chord:{}:{}:{}", occurrence.occurrence_id,
                                            occurrence.repeat_ordinal + 1, *hit.chord_id);
            }
            plan.drums.push_back(std::move(copy));
        }
    }
    // Stable sorting keeps notes on the same tick in the order they were laid out, so equal input
    // gives equal plans.
    std::stable_sort(plan.bass.begin(), plan.bass.end(),
                     [](const auto& a, const auto& b) { return a.start_tick < b.start_tick; });
    std::stable_sort(plan.drums.begin(), plan.drums.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });

    if (mode.chart) {
        auto captured = capture_performed_chart_sources(song, plan.sections);
        if (!captured) return std::unexpected(std::move(captured.error()));
        ChartClockCapture capture{performed_song.meter_map, {}, chart_clock_capture_revision};
        auto source = captured->begin();
        // Captures are paired with sections by position, so they must come back one per section in
        // the iteration order of plan.sections. A later locked_reference looks them up by key.
        for (const auto& [key, arrangement] : plan.sections) capture.sources.emplace(key, *source++);
        plan.chart_clock = std::move(capture);
        // Chart plans are checked at the maximum tempo, slow-practice plans at the performed
        // song's own tempo. The hits are already on the performed clock, so recovery across
        // section joins is covered too.
        if (auto witnessed = verify_drum_recovery_at(plan.drums, performed_song, max_tempo); !witnessed) {
            return std::unexpected(std::move(witnessed.error()));
        }
    } else if (plan_uses_slow_practice(plan)) {
        if (auto witnessed = verify_drum_recovery_at(plan.drums, performed_song, performed_song.tempo); !witnessed) {
            return std::unexpected(std::move(witnessed.error()));
        }
    }
    // Runs last because it has to see the merged plan, including the sorted notes and the chart
    // clock.
    if (auto valid = validate_accompaniment_plan(plan); !valid) return std::unexpected(std::move(valid.error()));
    return plan;
}

}  // namespace tarvel::arranger
