/*
 * Takes a drums-and-bass plan to its finished form in a fixed order: bass and drum instructions
 * first, then the guitar, then the keyboard. compose_band_parts drives that order and compiles the
 * performance once, so the steps after it work from the same performed song and occurrences.
 * Options are looked up per occurrence, with the global settings as the fallback. The first error
 * text ends the run and is handed to the caller unchanged, so a later step never sees a plan that
 * an earlier one refused.
 */
#include "arranger-core/band/detail/band_parts.hpp"

#include <algorithm>
#include <set>

#include "arranger-core/generate/catalog_reachability/catalog_reachability.hpp"
#include "arranger-core/guitar/guitar_finish.hpp"
#include "arranger-core/guitar/source_capture.hpp"
#include "arranger-core/keys_stage/keyboard_stage.hpp"
#include "arranger-core/plan/validation/rhythm_controls.hpp"
#include "arranger-core/plan/validation/sampled_seeds.hpp"
#include "arranger-core/playability/drum_kit/drummer_setup.hpp"
#include "arranger-core/sections/plan/section_composition.hpp"
#include "arranger-core/sections/plan/section_plan.hpp"

namespace tarvel::arranger {
namespace {

constexpr std::uint16_t control_preparation_ms = 32;
// A segment whose timbre carries this drumVoice does not call for a drummer in
// attach_played_controls.
constexpr std::uint8_t no_drum_selector = 4;
// The limb proof compares every pair of required hits, so its work grows with the square of the
// part: the densest style's longest chart (32 bars of sixteenth hi-hats and ghost notes) needs about
// 6 million steps, more than the setup's default allows.
constexpr std::uint64_t control_drummer_work_budget = 16'000'000;

// Looks at the target alone: an instruction of whatever kind, anywhere in the song, counts.
bool has_target(const sequencer::Song& song, sequencer::PlaybackTarget target) {
    return std::any_of(song.playback_instructions.begin(), song.playback_instructions.end(),
                       [&](const auto& instruction) { return instruction.target == target; });
}

// Returns a reference into one of its two arguments, so both the global settings and the map must
// outlive its use. A source key missing from the map is normal and means the global settings
// apply.
const BandSettings& occurrence_settings(const SectionOccurrence& occurrence, const BandSettings& global,
                                        const BandSettingsMap& settings) {
    const auto found = settings.find(occurrence.source_key);
    return found == settings.end() ? global : found->second;
}

// The segments whose bass and drums the played controls are proved on: the first occurrence of
// each source section, or the whole plan without sections.
std::expected<std::vector<AccompanimentPlan>, std::string> control_segments(const AccompanimentPlan& plan) {
    std::vector<AccompanimentPlan> segments;
    if (plan.occurrences.empty()) {
        segments.push_back(clone_accompaniment_plan(plan));
        return segments;
    }
    // Repeats of a source section are skipped by key, so a plan running A, B, A yields two
    // segments, cut from the first A and from B. The later A adds no segment of its own.
    std::set<std::string> seen;
    for (const auto& occurrence : plan.occurrences) {
        if (!seen.insert(occurrence.source_key).second) continue;
        auto segment = extract_plan_segment(plan, occurrence);
        if (!segment) return std::unexpected(format_generation_error(segment.error()));
        segments.push_back(std::move(*segment));
    }
    return segments;
}

// One bass hand for every segment's played controls; finger and pick sections cannot share one.
std::expected<std::optional<BassHandLimits>, std::string> control_bass_limits(
    const std::vector<AccompanimentPlan>& segments) {
    // Stays empty when no segment yields bass limits, which the caller takes as having no bass
    // policy to set.
    std::optional<BassHandLimits> stored;
    for (const auto& segment : segments) {
        // A segment without a timbre is treated as fingered bass.
        const auto technique = segment.timbre ? segment.timbre->bassTechnique : BassTechnique::Finger;
        auto limits = select_bass_hand_limits(technique, segment.bass, fixed_bass_hand_profile());
        if (!limits) return std::unexpected(format_bass_realization_error(limits.error()));
        if (!*limits) continue;
        if (!stored) {
            stored = **limits;
        } else if (**limits == *stored) {
            // Equal limits need no decision, and testing this first means the branches below see
            // real differences only.
            continue;
        } else if ((*limits)->pick_permission != stored->pick_permission) {
            return std::unexpected(
                std::string("Played bass instructions across finger/pick source changes need an admitted "
                            "technique transition; the existing arrangement is retained."));
        } else if (technique == BassTechnique::Acoustic) {
            // Among differing limits with the same pick permission, the first segment's limits
            // stand unless a later acoustic segment replaces them. With finger limits X, acoustic
            // limits Y and finger limits Z in that order, Y is returned: it replaces X, and Z
            // changes nothing.
            stored = **limits;
        }
    }
    return stored;
}

// Works on the performed song, not the written one. A song without bass or drum instructions gets
// its plan back untouched; comping instructions do not count here, as the guitar step looks for
// those itself.
std::expected<AccompanimentPlan, std::string> attach_played_controls(AccompanimentPlan plan,
                                                                     const sequencer::PerformedSong& performed) {
    const auto& song = performed.song;
    const bool bass = has_target(song, sequencer::PlaybackTarget::Bass);
    const bool drums = has_target(song, sequencer::PlaybackTarget::Drums);
    if (!bass && !drums) return plan;
    auto segments = control_segments(plan);
    if (!segments) return std::unexpected(std::move(segments.error()));

    RhythmControlSettings settings;
    // The song's own tempo is the ceiling for the control proof.
    settings.tempo_ceiling = song.tempo;
    settings.preparation_ms = control_preparation_ms;
    if (bass) {
        auto limits = control_bass_limits(*segments);
        if (!limits) return std::unexpected(std::move(limits.error()));
        // An empty result leaves bass_policy at its default instead of failing.
        if (*limits) settings.bass_policy = bass_hand_policy(**limits, true);
    }
    // One segment that wants drums is enough to set up the drummer for the whole song. A segment
    // without a timbre counts as wanting them.
    const bool drummer = drums && std::any_of(segments->begin(), segments->end(), [](const auto& s) {
                             return !s.timbre || s.timbre->drumVoice != no_drum_selector;
                         });
    // The drummer the ordinary drums were composed for, hi-hat pedal included: a setup without
    // the pedal would refuse the open and pedal hi-hats the composer itself just wrote.
    if (drummer) {
        settings.drummer = default_drummer_setup();
        settings.drummer->work_budget = control_drummer_work_budget;
    }
    auto attached = attach_rhythm_controls(plan, song, settings);
    if (!attached) return std::unexpected(format_rhythm_control_error(attached.error()));
    return std::move(*attached);
}

}  // namespace

// Gathers both flags over all performed occurrences before deciding, so a lock in one section is
// satisfied by a guitar enabled in another. The lock is tested first because a lock without a
// guitar must end in an error, not in a plan that has quietly lost the part.
GuitarLockOutcome check_guitar_lock(const sequencer::PerformedSong& performed, const BandSettings& global,
                                    const BandSettingsMap& settings, const std::optional<AccompanimentPlan>& previous,
                                    AccompanimentPlan plan) {
    bool guitar = false;
    bool lock = false;
    for (const auto& occurrence : performed_occurrences(performed)) {
        const auto& options = occurrence_settings(occurrence, global, settings).options;
        guitar = guitar || options.guitar.has_value();
        lock = lock || options.locks.guitar != 0;
    }
    if (lock) {
        if (!guitar) {
            return std::string(
                "A guitar lock requires an enabled compatible captured guitar source; it cannot "
                "silently disable the locked part.");
        }
        // Whether an earlier guitar performance exists to be locked is not tested here; that is
        // left to the guitar steps.
        return GuitarNeeded{};
    }
    if (guitar) return GuitarNeeded{};
    // Reached only with neither a guitar nor a guitar lock.
    if (previous && previous->sampled_seeds) {
        auto captured = capture_sampled_seeds(std::move(plan), previous);
        if (!captured) return format_generation_error(captured.error());
        return std::move(*captured);
    }
    return plan;
}

std::expected<AccompanimentPlan, std::string> compose_band_parts(
    const sequencer::Song& song, const sequencer::PerformanceSequence& sequence, const BandSettings& global,
    const BandSettingsMap& settings, const std::optional<AccompanimentPlan>& previous, AccompanimentPlan plan) {
    auto performed = sequencer::compile_performance(song, sequence);
    if (!performed) return std::unexpected(sequencer::to_string(performed.error()));

    // The controls go in before the guitar, so finish_guitar_part and the keyboard stage both
    // receive a plan that already holds them.
    auto controlled = attach_played_controls(std::move(plan), *performed);
    if (!controlled) return std::unexpected(std::move(controlled.error()));

    // Tests the global options, and does so before check_guitar_lock, so a performance without
    // parts gets this text even when a guitar lock is set as well.
    if (performed->parts.empty() && global.options.guitar) {
        return std::unexpected(
            std::string("Guitar requires an explicit reusable source section; add a section before enabling it."));
    }
    // A clone goes in because check_guitar_lock takes the plan over and gives nothing back when it
    // answers GuitarNeeded. The controlled plan must survive for finish_guitar_part below.
    auto outcome = check_guitar_lock(*performed, global, settings, previous, clone_accompaniment_plan(*controlled));
    if (auto* text = std::get_if<std::string>(&outcome)) return std::unexpected(std::move(*text));
    std::optional<AccompanimentPlan> finished;
    if (std::holds_alternative<GuitarNeeded>(outcome)) {
        // Comping instructions decide this flag, and the capture and the finish must be given the
        // same value.
        const auto played = has_target(performed->song, sequencer::PlaybackTarget::Comping)
                                ? PlayedGuitarControls::Present
                                : PlayedGuitarControls::Absent;
        auto captured = capture_guitar_source(song, *performed, global, settings, played, previous);
        if (!captured) return std::unexpected(std::move(captured.error()));
        auto guitar = finish_guitar_part(*performed, global, settings, played, std::move(*captured), previous,
                                         clone_accompaniment_plan(*controlled));
        if (!guitar) return std::unexpected(std::move(guitar.error()));
        finished = std::move(*guitar);
    } else {
        finished = std::move(std::get<AccompanimentPlan>(outcome));
    }
    const std::vector<SectionOccurrence> occurrences = performed_occurrences(*performed);
    // The previous plan is passed as a pointer into the caller's optional, null when there is
    // none.
    const KeyboardStageInput keyboard{song,   performed->song, occurrences,
                                      global, settings,        previous ? &*previous : nullptr};
    return attach_keyboard_part(keyboard, std::move(*finished));
}

}  // namespace tarvel::arranger
