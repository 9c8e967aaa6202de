/*
 * Composes the accompaniment of one section, records the meter clock it belongs to, and cuts a
 * finished plan into segments. Chart and slow-practice composition share one pattern: check the
 * request, generate from an adjusted copy of the song and options, then put the real tempo and
 * options back. Chart composition ends by attaching a clock capture, which is checked against the
 * song before the plan is returned. Inputs are never modified, and the first failing check ends
 * the call with its error.
 */
#include "arranger-core/sections/plan/section_composition.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "arranger-core/plan/chart/plan.hpp"
#include "arranger-core/plan/generation_entry/chart_meter_composition.hpp"
#include "arranger-core/plan/generation_entry/generation_entry.hpp"
#include "arranger-core/plan/guitar_capture/captured_performance.hpp"
#include "arranger-core/plan/section_arrangement/section_source.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/plan/validation/rhythm_controls.hpp"
#include "arranger-core/sections/plan/detail/section_errors.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "base-core/checked_math.hpp"

namespace tarvel::arranger {
namespace {

// The guitar lock is left out: these two parts are the ones copied from a reference, and chart
// composition refuses a guitar lock separately.
bool has_part_lock(const GenerationOptions& options) { return options.locks.bass != 0 || options.locks.drums != 0; }

std::expected<void, GenerationError> validate_song_as_generation(const sequencer::Song& song) {
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(song_generation_error(valid.error()));
    }
    return {};
}

// The reference of a locked chart section stands on the same clock and pulse as the section.
bool reference_matches_chart(const AccompanimentPlan& reference, const sequencer::Song& song,
                             const GenerationOptions& options) {
    // Everything is compared exactly, the tempo by its bits, because locked notes are copied tick
    // for tick without rescaling. The test for a chart clock must come before its meter points are
    // read. A reference with the plain pulse policy is refused even if the options had the same
    // one.
    return same_tempo_bits(reference.tempo, song.tempo) && reference.numerator == song.time_signature.numerator &&
           reference.denominator == song.time_signature.denominator &&
           reference.ticks_per_quarter == song.ticks_per_quarter && reference.length_ticks == song.length_ticks &&
           reference.chart_clock && reference.chart_clock->meter_points == song.meter_map &&
           pulse_policy_of(reference.options) != plain_pulse_policy &&
           pulse_policy_of(reference.options) == pulse_policy_of(options) &&
           chart_meter_revision_of(reference.options) == chart_meter_revision_of(options);
}

// std::max would return a NaN given as its first argument, so NaN is tested first and becomes the
// minimum. With a minimum of 70, a tempo of 50 gives 70 and 90 stays 90.
float practice_floor(float tempo, float minimum) { return std::isnan(tempo) ? minimum : std::max(tempo, minimum); }

// A catalog recipe settles the family without looking at the genre text. Otherwise the text
// decides, and a genre that maps to no family falls back to Rock, so the result of this path is
// never None.
StyleFamily section_style_family(const StyleManifest& manifest) {
    if (manifest.engine.catalogRecipe) return builtin_style_family(*manifest.engine.catalogRecipe);
    const auto family = genre_family_from_text(manifest.metadata.genre);
    return family == StyleFamily::None ? StyleFamily::Rock : family;
}

// The performed chord id of an occurrence, taken back to its source chord id.
void strip_performed_chord_prefix(std::optional<std::string>& chord_id, std::string_view prefix) {
    // With the prefix "performance-chord:v:2:", the id "performance-chord:v:2:c0" becomes "c0". An
    // absent id, or one without the prefix, stays as it is.
    if (chord_id && chord_id->starts_with(prefix)) chord_id = chord_id->substr(prefix.size());
}

}  // namespace

// Locks play no part while composing: both parts are generated afresh, and the locked ones are
// then replaced by the notes of the reference. This is why a reference has to be on the same clock
// as the song.
std::expected<AccompanimentPlan, GenerationError> compose_chart_section(
    const sequencer::Song& song, const StyleManifest& manifest, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& reference) {
    if (auto valid = validate_generation_options(options); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    const auto pulse_policy = pulse_policy_of(options);
    if (pulse_policy == plain_pulse_policy) {
        return std::unexpected(
            message_error("every performed chart source needs its explicit pulse policy; legacy sources are not "
                          "silently reinterpreted"));
    }
    if (auto valid = validate_song_as_generation(song); !valid) return std::unexpected(valid.error());
    if (options.alt_time != AltTime::Off || options.guitar || options.locks.guitar != 0) {
        return std::unexpected(
            message_error("chart source rhythm requires normal ALT and an independent guitar capture"));
    }
    // A reference is validated and matched even when no part is locked. Without one, a bass or
    // drum lock has nothing to copy from and is refused.
    if (reference) {
        if (auto valid = validate_accompaniment_plan(*reference); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        if (!reference_matches_chart(*reference, song, options)) {
            return std::unexpected(
                locked_incompatible_error("locked chart source differs in native tempo, meter, phase or pulse policy"));
        }
    } else if (has_part_lock(options)) {
        return std::unexpected(message_error("locked chart source requires its previous canonical capture"));
    }

    auto composition_song = song;
    // Only the slow-practice revision lifts a slow song to the style's minimum for composing.
    // Without it the composer sees the song's own tempo, however low.
    if (options.slow_practice == slow_practice_revision) {
        composition_song.tempo = practice_floor(song.tempo, manifest.tempo.minimumBpm);
    }
    // The composer gets neutral options. Locks are dropped because locked parts are copied in
    // afterwards, and the chart meter is dropped because its revision and pulse are passed as
    // separate arguments. The caller's values return with plan.options below.
    auto composition_options = options;
    composition_options.slow_practice.reset();
    composition_options.guitar.reset();
    composition_options.chart_meter.reset();
    composition_options.locks = TrackLocks{};
    composition_options.alt_time = AltTime::Off;
    composition_options.bass_touch_mode = 0;

    // The registry lives only for this call, and the manifest has to be registered in it before
    // the composer can look the style up by its id.
    StyleRegistry registry;
    if (auto registered = register_style_manifest(registry, manifest); !registered) {
        return std::unexpected(GenerationError{GenerationError::Style{std::move(registered.error())}});
    }
    auto composed = compose_chart_meter(composition_song, manifest.id, composition_options,
                                        chart_meter_revision_of(options), options.chart_meter->pulse, registry);
    if (!composed) return std::unexpected(std::move(composed.error()));

    AccompanimentPlan plan = std::move(composed->plan);
    // Events are placed in ticks, so going back from the composing tempo to the song's tempo moves
    // none of them.
    plan.tempo = song.tempo;
    plan.options = options;
    plan.options.guitar.reset();
    plan.options.locks.guitar = 0;
    plan.options.alt_time = AltTime::Off;
    if (reference) {
        // The sampled-performance flag and revision travel with the bass notes, so a locked bass
        // keeps the performance rules it was captured under.
        if (options.locks.bass != 0) {
            plan.bass = reference->bass;
            plan.sampled_performance = reference->sampled_performance;
            plan.sampled_performance_revision = reference->sampled_performance_revision;
        }
        if (options.locks.drums != 0) {
            plan.drums = reference->drums;
            // With only the drums locked the bass is new, so the flag is switched on here. The
            // revision comes from the reference if that was sampled, and is 1 otherwise. With both
            // parts locked, the values already taken with the bass stand.
            if (options.locks.bass == 0) {
                plan.sampled_performance = 1;
                plan.sampled_performance_revision =
                    reference->sampled_performance != 0 ? reference->sampled_performance_revision : 1;
            }
        }
    }
    return attach_chart_clock_capture(plan, song, {});
}

// Generates at a tempo the style accepts and then labels the result with the tempo really played.
// Outside practice mode the request goes straight to the ordinary generator and none of the tempo
// rules below apply.
std::expected<AccompanimentPlan, GenerationError> compose_slow_practice_section(
    bool practice, const sequencer::Song& song, const StyleManifest& manifest, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& reference) {
    if (!practice) return generate_section_for_style(song, manifest, options, reference);
    if (auto valid = validate_generation_options(options); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (auto valid = validate_song_as_generation(song); !valid) return std::unexpected(valid.error());

    const float minimum = manifest.tempo.minimumBpm;
    // NaN compares false with everything, so without its own test it would pass as a tempo at or
    // above the minimum.
    const bool below = std::isnan(song.tempo) || song.tempo < minimum;
    const bool revision = options.slow_practice == slow_practice_revision;
    // With both parts locked and a reference to take them from, no new notes are asked for, so a
    // tempo below the minimum is allowed even without the revision.
    const bool both_locked = options.locks.bass != 0 && options.locks.drums != 0 && reference;
    if (below && !revision && !both_locked) {
        return std::unexpected(
            message_error("below-style-minimum generation requires an explicit source slow-practice revision; old "
                          "sources can only preserve both locked tracks"));
    }
    const float practice_tempo = below ? practice_floor(song.tempo, minimum) : song.tempo;
    // This comparison has to come before the reference copy gets the practice tempo. After that
    // step the generator would see equal tempos, and a locked part from another tempo would go
    // unnoticed.
    if (reference && has_part_lock(options) && !same_tempo_bits(song.tempo, reference->tempo)) {
        return std::unexpected(locked_incompatible_error(
            "locked sources must already match the actual practice tempo before reference planning"));
    }

    auto practice_song = song;
    practice_song.tempo = practice_tempo;
    // The song was valid at its own tempo, but the minimum comes from the manifest, so the raised
    // tempo is checked as well.
    if (auto valid = validate_song_as_generation(practice_song); !valid) {
        return std::unexpected(valid.error());
    }
    auto practice_options = options;
    practice_options.slow_practice.reset();
    std::optional<AccompanimentPlan> practice_reference;
    if (reference) {
        // The edits go to a clone, so the caller's reference keeps its tempo. The slow-practice
        // mark is removed from the plan and from each of its sections, to match the options given
        // to the generator.
        auto copy = clone_accompaniment_plan(*reference);
        copy.tempo = practice_tempo;
        copy.options.slow_practice.reset();
        for (auto& [key, section] : copy.sections) section.options.slow_practice.reset();
        // Slow practice alone can call for the sampled-seeds schema. Once the mark is gone and no
        // seeds are stored, the version steps down to the one that fits: with occurrences if there
        // are any, plain otherwise.
        if (effective_schema_version(copy) == plan_schema::sampled_seeds && !copy.sampled_seeds) {
            set_effective_schema_version(copy,
                                         copy.occurrences.empty() ? plan_schema::plain : plan_schema::with_occurrences);
        }
        practice_reference = std::move(copy);
    }
    auto composed = generate_section_for_style(practice_song, manifest, practice_options, practice_reference);
    if (!composed) return std::unexpected(std::move(composed.error()));

    AccompanimentPlan plan = std::move(*composed);
    // Tempo and options are restored before the final validation, so it judges the plan in the
    // form the caller receives.
    plan.tempo = song.tempo;
    plan.options = options;
    // The restored options carry the slow-practice revision again, so the schema version is raised
    // to match even if the plan holds no seeds.
    if (revision) set_effective_schema_version(plan, plan_schema::sampled_seeds);
    if (auto valid = validate_accompaniment_plan(plan); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return plan;
}

// Works on a clone and replaces any clock the plan already had. The meter points come from the
// song, and the version is raised along with them so that the plan validates as one with a chart
// clock.
std::expected<AccompanimentPlan, GenerationError> attach_chart_clock_capture(
    const AccompanimentPlan& plan, const sequencer::Song& song,
    const std::map<std::string, CapturedChartSource>& sources) {
    auto attached = clone_accompaniment_plan(plan);
    set_effective_schema_version(attached, plan_schema::chart_clock);
    attached.chart_clock = ChartClockCapture{song.meter_map, sources, chart_clock_capture_revision};
    if (auto valid = validate_accompaniment_plan(attached); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // Validation sees the plan alone; only this second check can tell whether the plan and its new
    // clock agree with the song.
    if (auto checked = check_chart_clock_capture(*attached.chart_clock, attached, song); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return attached;
}

// Goes from the inside out: first the capture against its plan, then the song by itself, then the
// stored rhythm and guitar against the song, and last the plain clock fields.
std::expected<void, GenerationError> check_chart_clock_capture(const ChartClockCapture& capture,
                                                               const AccompanimentPlan& plan,
                                                               const sequencer::Song& performed_song) {
    if (auto planned = plan_chart_meter_capture(capture, plan); !planned) {
        return std::unexpected(std::move(planned.error()));
    }
    if (auto valid = validate_song_as_generation(performed_song); !valid) {
        return std::unexpected(valid.error());
    }
    // Instructions aimed at comping do not count. A single one with any other target makes a
    // rhythm capture compulsory, since the plan would otherwise lose it.
    const bool played =
        std::any_of(performed_song.playback_instructions.begin(), performed_song.playback_instructions.end(),
                    [](const auto& instruction) { return instruction.target != sequencer::PlaybackTarget::Comping; });
    if (played && !plan.rhythm_capture) {
        return std::unexpected(message_error("chart clock capture cannot discard played rhythm instructions"));
    }
    // A capture that is present is verified even when the song has no such instructions, so a
    // leftover one cannot pass unchecked.
    if (plan.rhythm_capture) {
        if (auto verified = verify_rhythm_capture_against_song(*plan.rhythm_capture, performed_song); !verified) {
            return std::unexpected(message_error(format_rhythm_control_error(verified.error())));
        }
    }
    if (plan.guitar_source) {
        if (auto verified = verify_captured_guitar_performance(*plan.guitar_source, performed_song); !verified) {
            return std::unexpected(message_error(verified.error()));
        }
    }
    // Tempo is compared by its bits and the rest by equality, with no tolerance. The meter points
    // matter as well as the opening meter, because two songs can start alike and change meter at
    // different ticks.
    if (!same_tempo_bits(plan.tempo, performed_song.tempo) ||
        plan.numerator != performed_song.time_signature.numerator ||
        plan.denominator != performed_song.time_signature.denominator ||
        plan.ticks_per_quarter != performed_song.ticks_per_quarter ||
        plan.length_ticks != performed_song.length_ticks || capture.meter_points != performed_song.meter_map) {
        return std::unexpected(message_error("captured chart clock differs from the current performed song"));
    }
    return {};
}

// Cuts the half-open range from start to end out of a performed plan and turns it back into a plan
// of its own source, with ticks counted from zero and source labels. Keyboard, captured guitar and
// controlled rhythm are refused first, because copying a range of events would not carry them
// over.
std::expected<AccompanimentPlan, GenerationError> extract_plan_segment(const AccompanimentPlan& plan,
                                                                       const SectionOccurrence& occurrence) {
    if (plan.keyboard) {
        return std::unexpected(message_error("keyboard segment extraction requires its source projection"));
    }
    if (plan.guitar_source) {
        return std::unexpected(
            message_error("guitar segment extraction requires its captured canonical source and shared performer "
                          "projection"));
    }
    if (plan.rhythm_capture) {
        return std::unexpected(
            message_error("controlled rhythm extraction needs its performed source/envelope projection"));
    }
    const auto start = occurrence.performance_start;
    const auto end = occurrence.performance_end;
    // Refusing empty and reversed ranges here also guarantees that end minus start, used as the
    // segment length, is above zero.
    if (!(start < end && end <= plan.length_ticks)) {
        return std::unexpected(invalid_song_error("invalid arrangement segment bounds"));
    }

    AccompanimentPlan segment;
    // Only the seeds of this occurrence's source are kept, not those of the whole plan.
    if (plan.sampled_seeds) {
        segment.sampled_seeds =
            CapturedSampledSeeds{section_part_seeds(plan, occurrence.source_key), {}, captured_seed_revision};
    }
    segment.style_id = plan.style_id;
    segment.style_manifest = plan.style_manifest;
    segment.sampled_performance = plan.sampled_performance;
    segment.sampled_performance_revision = plan.sampled_performance_revision;
    segment.style_family = plan.style_family;
    segment.timbre = plan.timbre;
    segment.options = plan.options;
    segment.tempo = plan.tempo;
    segment.numerator = plan.numerator;
    segment.denominator = plan.denominator;
    segment.ticks_per_quarter = plan.ticks_per_quarter;
    segment.length_ticks = end - start;
    const auto length = segment.length_ticks;
    // A note belongs to the segment in which it starts. One that began earlier is dropped even if
    // it still sounds, and one that runs past the end is cut. With a range of 3840 to 7680, a note
    // at 7200 lasting 960 becomes start 3360, duration 480.
    for (const auto& event : plan.bass) {
        if (event.start_tick < start || event.start_tick >= end) continue;
        auto copy = event;
        copy.start_tick -= start;
        copy.duration_ticks = std::min(copy.duration_ticks, length - copy.start_tick);
        segment.bass.push_back(std::move(copy));
    }
    for (const auto& hit : plan.drums) {
        if (hit.start < start || hit.start >= end) continue;
        auto copy = hit;
        copy.start -= start;
        copy.duration = std::min(copy.duration, length - copy.start);
        segment.drums.push_back(std::move(copy));
    }
    // This version is provisional: a chart clock or a slow-practice option found further down
    // replaces it.
    segment.schema_version = segment.sampled_seeds ? plan_schema::sampled_seeds : plan_schema::plain;

    // The values copied so far describe the whole plan. If the source has its own section entry,
    // its style, options and timbre take their place; without one the plan's values stand.
    if (const auto section = plan.sections.find(occurrence.source_key); section != plan.sections.end()) {
        auto manifest = resolve_section_style_manifest(section->second);
        if (!manifest) return std::unexpected(std::move(manifest.error()));
        segment.timbre = manifest->timbre;
        segment.style_id = section->second.style_id;
        segment.options = section->second.options;
        // A law stored for this source wins, and its value is the revision, with 0 meaning off.
        // Failing that, a sampled plan turns the flag on only for a catalog recipe at revision 4,
        // though the plan's revision is copied either way. An unsampled plan sets both to 0.
        const auto law = plan.sampled_performance_laws.find(occurrence.source_key);
        if (law != plan.sampled_performance_laws.end()) {
            segment.sampled_performance = law->second != 0 ? 1 : 0;
            segment.sampled_performance_revision = law->second;
        } else if (plan.sampled_performance != 0) {
            segment.sampled_performance = manifest->recipeRevision == 4 && manifest->engine.catalogRecipe ? 1 : 0;
            segment.sampled_performance_revision = plan.sampled_performance_revision;
        } else {
            segment.sampled_performance = 0;
            segment.sampled_performance_revision = 0;
        }
        // The family has to be worked out before the next statement moves the manifest away.
        segment.style_family = static_cast<std::uint8_t>(section_style_family(*manifest));
        segment.style_manifest = std::move(*manifest);
    }

    // The segment may begin after a meter change, so its time signature comes from the clock
    // window and not from the start of the plan. The window's meter points become its own capture,
    // with an empty source map.
    if (plan.chart_clock) {
        auto clock = build_capture_clock(*plan.chart_clock, plan);
        if (!clock) return std::unexpected(std::move(clock.error()));
        auto window = sequencer::clock_window(*clock, start, end);
        if (!window) return std::unexpected(invalid_song_error(sequencer::to_string(window.error())));
        segment.chart_clock =
            ChartClockCapture{sequencer::canonical_meter_points(*window), {}, plan.chart_clock->revision};
        segment.numerator = window->initial_meter.numerator;
        segment.denominator = window->initial_meter.denominator;
        segment.schema_version = plan_schema::chart_clock;
    }

    // The stored ordinal counts from 0 and the label from 1, so ordinal 1 yields
    // "performance-chord:v:2:" for occurrence v.
    const auto prefix =
        fmt::format("performance-chord:{}:{}:", occurrence.occurrence_id, occurrence.repeat_ordinal + 1);
    for (auto& event : segment.bass) {
        event.section_id = occurrence.source_key;
        strip_performed_chord_prefix(event.chord_id, prefix);
    }
    for (auto& hit : segment.drums) {
        hit.section_id = occurrence.source_key;
        strip_performed_chord_prefix(hit.chord_id, prefix);
    }
    // Asked only after the section's options are in place, since they may bring the slow-practice
    // mark. With a chart clock present its version is kept.
    if (segment.options.slow_practice && !segment.chart_clock) {
        segment.schema_version = plan_schema::sampled_seeds;
    }
    // Runs last, because schema version, labels and meter are still changing up to this point.
    if (auto valid = validate_accompaniment_plan(segment); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return segment;
}

}  // namespace tarvel::arranger
