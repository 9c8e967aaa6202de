/*
 * Composes validated bass and drum plans from a song, a style and options, and finishes the bass
 * of a composed plan. compose_compatibility_plan refuses unsupported requests, checks song,
 * options, harmony and locks, then has the parts composed and assembled. With ALT TIME on it goes
 * through compose_alt_time_plan, which calls it again on a rescaled song with the mode off and
 * maps the result back. finish_catalog_bass takes a finished plan, may compose a faster one as a
 * reference, and ends in apply_bass_touch. There is no shared state; errors travel back as
 * std::expected values.
 */
#include "arranger-core/plan/generation_entry/detail/compatibility_adapter.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "arranger-core/generate/catalog_composition/drum_finishing.hpp"
#include "arranger-core/generate/engine/catalog_bass.hpp"
#include "arranger-core/generate/engine/engine_bass.hpp"
#include "arranger-core/generate/engine/touch.hpp"
#include "arranger-core/plan/generation_entry/alt_time.hpp"
#include "arranger-core/plan/section_arrangement/section_source.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/playability/entry/bass_playability.hpp"

namespace tarvel::arranger {
namespace {

// generation_entry.cpp holds the same number under its own name to decide the sampled revision, so
// a change here does not move that check.
constexpr std::uint32_t admitted_recipe_revision = 4;
// This caps the tempo of the clock being composed. Under ALT TIME that clock runs at the written
// tempo times the mode's factor, so limits on the written tempo divide this by the factor.
constexpr float max_planning_tempo = 320.0f;

// What every ALT TIME plan is made playable with at the written tempo's ceiling.
constexpr std::uint16_t alt_bass_recovery_ms = 30;
constexpr std::uint8_t alt_bass_max_leap = 12;
constexpr std::uint16_t hand_recovery_ms = 55;
constexpr std::uint16_t foot_recovery_ms = 70;

using PlanResult = std::expected<AccompanimentPlan, GenerationError>;

// Returning the bare unexpected lets the same helper serve functions that yield a plan and
// functions that yield nothing.
std::unexpected<GenerationError> options_error(std::string_view text) { return std::unexpected(message_error(text)); }

// Zero means unlocked. Keyboard and guitar locks are left out because refuse_other_adapters
// rejects them outright.
bool has_track_lock(const GenerationOptions& options) { return options.locks.bass != 0 || options.locks.drums != 0; }

// The refusals of what other adapters serve, in their order.
std::expected<void, GenerationError> refuse_other_adapters(const GenerationOptions& options,
                                                           const std::optional<AccompanimentPlan>& previous) {
    // The previous plan counts as well as the new options: one that carries a chart clock is
    // refused even when no chart policy is requested now.
    if (options.chart_meter || (previous && previous->chart_clock)) {
        return options_error("chart pulse generation requires its explicit captured source adapter");
    }
    // A previous slow-practice plan matters only when a track lock would carry its notes over;
    // without a lock it does not cause this refusal.
    if (options.slow_practice || (has_track_lock(options) && previous && plan_uses_slow_practice(*previous))) {
        return options_error("slow-practice generation requires the explicit source-aware adapter");
    }
    if (options.keyboard_mode != keyboard_disabled || options.locks.keyboard != 0 || (previous && previous->keyboard)) {
        return options_error("keyboard requires explicit shared planner/source composition");
    }
    if (options.guitar || options.locks.guitar != 0 || (previous && previous->guitar_source)) {
        return options_error("guitar requires explicit shared planner/source composition");
    }
    return {};
}

bool matches_song(const AccompanimentPlan& plan, const sequencer::Song& song) {
    // Tempo is compared bit for bit, with no tolerance, so even the smallest difference in the
    // float makes a locked plan incompatible.
    return std::bit_cast<std::uint32_t>(plan.tempo) == std::bit_cast<std::uint32_t>(song.tempo) &&
           plan.numerator == song.time_signature.numerator && plan.denominator == song.time_signature.denominator &&
           plan.ticks_per_quarter == song.ticks_per_quarter && plan.length_ticks == song.length_ticks;
}

std::expected<void, GenerationError> check_locks(const sequencer::Song& song, const GenerationOptions& options,
                                                 const std::optional<AccompanimentPlan>& previous) {
    // A previous plan is validated even when nothing is locked, so an invalid one fails the
    // request in either case.
    if (previous) {
        if (auto valid = validate_accompaniment_plan(*previous); !valid) return valid;
        // Locked notes are copied with their ticks unchanged, so they fit only a song with the
        // same clock and length. Without a lock nothing is copied and the two may differ.
        if (has_track_lock(options) && !matches_song(*previous, song)) {
            return std::unexpected(GenerationError{
                GenerationError::LockedIncompatible{"tempo, meter, resolution, and length must match the song"}});
        }
    } else if (has_track_lock(options)) {
        // locked_previous in generation_entry.cpp relies on this refusal and treats a missing plan
        // as a broken invariant.
        return options_error("track locks require a previous plan");
    }
    return {};
}

GenerationOptions without_track_locks(GenerationOptions options) {
    options.locks.bass = 0;
    options.locks.drums = 0;
    return options;
}

// Works on the plan after it has been mapped back to written ticks and edits it in place. Styles
// without a catalog recipe pass through unchanged.
std::expected<void, GenerationError> make_alt_plan_playable(const sequencer::Song& song, const GenerationStyle& style,
                                                            const GenerationOptions& options, AltTime mode,
                                                            AccompanimentPlan& plan) {
    if (!style.engine.catalogRecipe) return {};
    // The highest written tempo whose scaled clock stays within the cap. With a factor of 2 and a
    // style maximum of 200, the cap allows 160, so 160 is used.
    const float ceiling = std::min(max_planning_tempo / alt_time_tempo_factor(mode), style.manifest.tempo.maximumBpm);
    // A bass line that fails here refuses the whole plan, while drums that are too dense are
    // thinned below.
    if (auto playable = check_bass_playability(alt_bass_recovery_ms, alt_bass_max_leap, song, plan.bass, ceiling);
        !playable) {
        return std::unexpected(playable.error());
    }
    reconcile_drum_hits(plan.drums);
    if (auto thinned = thin_drum_hits_for_recovery(hand_recovery_ms, foot_recovery_ms, song, plan.drums, ceiling);
        !thinned) {
        return std::unexpected(thinned.error());
    }
    // The intensity is resolved with the bass part's own settings, the same way
    // compose_policy_parts does it when the line is composed.
    const GenerationOptions bass_options = part_generation_options(
        options, options.take_offsets.bass, options.intensity_modes.bass, options.part_controls.bass);
    extend_connected_bass_notes(song, bass_options.intensity, plan.bass);
    return {};
}

PlanResult compose_alt_time_plan(const sequencer::Song& song, const GenerationStyle& style,
                                 const GenerationOptions& options, GenerationScope scope, float scale) {
    auto resolved = validate_generation_options(options);
    if (!resolved) return std::unexpected(resolved.error());
    // The inner composition below gets no previous plan, so a locked track would have nothing to
    // be copied from.
    if (has_track_lock(*resolved)) {
        return std::unexpected(GenerationError{GenerationError::LockedIncompatible{
            "ALT TIME recomposes the metrical clock; unlock tracks before changing its interpretation"}});
    }
    const AltTime mode = resolved->alt_time;
    auto scaled_song = build_alt_time_song(mode, song);
    if (!scaled_song) return std::unexpected(scaled_song.error());
    GenerationOptions scaled_options = without_track_locks(*resolved);
    // compose_compatibility_plan sends every other mode back to this function, so switching it off
    // is what ends the recursion.
    scaled_options.alt_time = AltTime::Off;
    // The factor goes into the scale so that the planning tempo belongs to the rescaled clock.
    // With a factor of 2 and a style maximum of 150, the inner call plans at 300.
    auto plan = compose_compatibility_plan(*scaled_song, style, scaled_options, std::nullopt, scope,
                                           scale * alt_time_tempo_factor(mode));
    if (!plan) return plan;
    // Mapping comes before the playability pass, which measures the notes against the written song
    // and its tempo.
    if (auto mapped = map_alt_time_plan_back(mode, song, *plan); !mapped) return std::unexpected(mapped.error());
    if (auto playable = make_alt_plan_playable(song, style, *resolved, mode, *plan); !playable) {
        return std::unexpected(playable.error());
    }
    // The inner call recorded the options with ALT TIME off. They are replaced so that the plan
    // states the mode that was asked for, which finish_catalog_bass reads later.
    plan->options = without_track_locks(*resolved);
    // The inner call validated the plan on the scaled clock; mapping and playability have changed
    // it since.
    if (auto valid = validate_accompaniment_plan(*plan); !valid) return std::unexpected(valid.error());
    return plan;
}

std::optional<TouchFretboard> touch_fretboard(const std::optional<CatalogBassAdmission>& admission,
                                              std::size_t event_count) {
    if (!admission) return std::nullopt;
    TouchFretboard fretboard;
    // One entry per bass event. Events that the solution does not name keep the default entry.
    fretboard.positions.resize(event_count);
    fretboard.shift_ms_per_fret = admission->limits.hand.shift_ms_per_fret;
    const auto& positions = admission->solution.positions;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        // kept is the index of a bass event, and the check keeps the write below inside the
        // vector.
        if (positions[k].kept >= event_count) continue;
        // The shift is marked on the note before the hand moves, so the last note has none. Hand
        // positions 3, 3, 5 give the flags 0, 1, 0.
        const bool shifts = k + 1 < positions.size() && positions[k + 1].hand_position != positions[k].hand_position;
        fretboard.positions[positions[k].kept] = {positions[k].fret, static_cast<std::uint8_t>(shifts ? 1 : 0)};
    }
    return fretboard;
}

}  // namespace

PlanResult compose_compatibility_plan(const sequencer::Song& song, const GenerationStyle& style,
                                      const GenerationOptions& options,
                                      const std::optional<AccompanimentPlan>& previous, GenerationScope scope,
                                      float scale) {
    // Refusals run before the song is validated, so a request for another adapter is reported as
    // such even when the song is invalid too.
    if (auto refused = refuse_other_adapters(options, previous); !refused) return std::unexpected(refused.error());
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(song_generation_error(valid.error()));
    }
    if (!song.meter_map.empty() || !song.playback_instructions.empty()) {
        return std::unexpected(GenerationError{GenerationError::InvalidSong{
            "meter maps and playback instructions require a meter-aware generation adapter; this "
            "compatibility generator cannot discard musical timing"}});
    }
    // The ALT TIME path validates the options itself and does not receive the previous plan, so
    // check_locks does not see that plan here.
    if (options.alt_time != AltTime::Off) return compose_alt_time_plan(song, style, options, scope, scale);
    auto resolved = validate_generation_options(options);
    if (!resolved) return std::unexpected(resolved.error());
    const EngineSettings engine = effective_engine_settings(style.engine, resolved->groove_override);
    auto harmony = collect_supported_harmony(song, engine, scope);
    if (!harmony) return std::unexpected(harmony.error());
    if (auto locks = check_locks(song, *resolved, previous); !locks) return std::unexpected(locks.error());
    // Planning uses the style's maximum tempo and not the song's. At scale 1 a maximum of 180
    // plans at 180; at scale 2 it would be 360 and is capped at 320.
    const float planning_tempo = std::min(scale * style.manifest.tempo.maximumBpm, max_planning_tempo);
    auto parts = compose_policy_parts(song, style, *resolved, previous, *harmony, planning_tempo);
    if (!parts) return std::unexpected(parts.error());
    // The warnings are moved out only now, after compose_policy_parts has finished reading the
    // harmony.
    AccompanimentPlan plan =
        assemble_generated_plan(song, style, *resolved, std::move(*parts), std::move(harmony->warnings),
                                sampled_performance_revision(style.manifest, *resolved, previous));
    if (auto valid = validate_accompaniment_plan(plan); !valid) return std::unexpected(valid.error());
    return plan;
}

float instruction_tempo_ceiling(const sequencer::Song& song, const StyleManifest& manifest, AltTime alt_time) {
    // The outer maximum keeps the ceiling from falling below the song's own tempo. With a style
    // maximum of 180 and a factor of 1, a song at 100 gives 180 and a song at 200 gives 200.
    return std::max(song.tempo,
                    std::min(manifest.tempo.maximumBpm, max_planning_tempo / alt_time_tempo_factor(alt_time)));
}

std::expected<void, GenerationError> finish_catalog_bass(const sequencer::Song& song, AccompanimentPlan& plan,
                                                         const StyleManifest& manifest) {
    // Other recipes and a locked bass skip admission. Touch then works without hand positions, and
    // under a lock it leaves the notes alone and only validates.
    if (manifest.recipeRevision != admitted_recipe_revision || !manifest.engine.catalogRecipe ||
        plan.options.locks.bass != 0) {
        return apply_bass_touch(song, plan, std::nullopt);
    }
    if (!plan.timbre) return options_error("new catalog bass requires its captured instrument");
    const BassTechnique technique = plan.timbre->bassTechnique;
    const float ceiling = instruction_tempo_ceiling(song, manifest, plan.options.alt_time);
    // The line serves as its own reference for a synth bass, or when the song already runs at the
    // ceiling.
    std::vector<BassEvent> reference = plan.bass;
    if (technique != BassTechnique::Synth && ceiling != song.tempo) {
        sequencer::Song fastest = song;
        fastest.tempo = ceiling;
        GenerationOptions options = plan.options;
        // The reference is composed without a previous plan, so a lock left in the options would
        // be refused. The other options stay, ALT TIME included, so the reference follows the same
        // path as the plan.
        options.locks = TrackLocks{};
        const GenerationStyle style = assemble_generation_style(manifest.id, manifest);
        auto fast_plan = compose_compatibility_plan(fastest, style, options, std::nullopt, GenerationScope::Song, 1.0f);
        if (!fast_plan) return std::unexpected(fast_plan.error());
        reference = std::move(fast_plan->bass);
    }
    // Admission works on a copy, so the plan keeps its bass when admission fails.
    std::vector<BassEvent> admitted = plan.bass;
    auto admission = admit_catalog_bass(song, technique, admitted, reference, ceiling, fixed_bass_hand_profile());
    if (!admission) {
        return options_error("style " + manifest.id.text +
                             " bass admission failed: " + format_bass_realization_error(admission.error()));
    }
    // The admitted line has to be in the plan before touch runs, because the hand positions are
    // matched to its events by index.
    plan.bass = std::move(admitted);
    return apply_bass_touch(song, plan, *admission);
}

std::expected<void, GenerationError> apply_bass_touch(const sequencer::Song& song, AccompanimentPlan& plan,
                                                      const std::optional<CatalogBassAdmission>& admission) {
    const std::uint8_t mode = plan.options.bass_touch_mode;
    if (mode != bass_touch_none && plan.options.locks.bass == 0) {
        // Onsets are taken in plan order with one entry per hit, so drums struck together
        // contribute the same tick several times.
        std::vector<std::uint64_t> reference;
        reference.reserve(plan.drums.size());
        for (const DrumHit& hit : plan.drums) reference.push_back(hit.start);
        apply_event_touch(song, 0, plan.bass, reference, mode, touch_fretboard(admission, plan.bass.size()));
    }
    // Validation runs even when touch was skipped; finish_catalog_bass returns this result as its
    // own final check.
    return validate_accompaniment_plan(plan);
}

}  // namespace tarvel::arranger
