/*
 * Composes a band accompaniment in two stages. The section stage plans from copies that have lost
 * their guitar, keyboard and playback instructions, and compose_band_parts then completes that
 * plan from the caller's song and full options. Before either stage runs, the options are checked,
 * the style is registered in a registry local to the call, and a previous plan is rebased to what
 * the section stage can build on. The previous plan is therefore used twice: rebased for the
 * section stage, and as the caller gave it for the parts stage.
 */
#include "arranger-core/band/compose.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "arranger-core/band/detail/band_parts.hpp"
#include "arranger-core/plan/generation_entry/generation_entry.hpp"
#include "arranger-core/plan/section_arrangement/strip_keyboard.hpp"
#include "arranger-core/plan/validation/rhythm_controls.hpp"
#include "arranger-core/sections/plan/section_plan.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

// A manifest that lists no meters supports none, since any_of over an empty list is false.
bool supports_meter(const StyleManifest& manifest, sequencer::TimeSignature meter) {
    return std::any_of(manifest.supportedTimeSignatures.begin(), manifest.supportedTimeSignatures.end(),
                       [&](const auto& supported) { return supported == meter; });
}

// An unknown id is an invariant failure here, not a returned error, because the caller registers
// the style first. The result is a reference, so the registry must outlive it.
const StyleManifest& registered_style(const StyleRegistry& registry, const StyleId& id) {
    const auto manifest = lookup_style(registry, id);
    if (!manifest) base::invariant_failure("registered generation style");
    return manifest->get();
}

// One entry per section the performance plays, each with the same style and options.
BandSettingsMap section_stage_settings(const sequencer::Song& song, const sequencer::PerformanceSequence& sequence,
                                       const StyleManifest& manifest, const GenerationOptions& options) {
    const auto resolved = sequencer::resolve_performance_sequence(sequence, song);
    std::vector<std::pair<std::string, BandSettings>> entries;
    entries.reserve(resolved.steps.size());
    for (const auto& step : resolved.steps) {
        entries.emplace_back(step.section_reference, BandSettings{std::string(manifest.id.text), manifest, options});
    }
    // Sorting brings the repeats of a section together: steps A A B A become A A A B, and the map
    // holds A and B. Repeats carry equal settings, so it does not matter which one is kept.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return BandSettingsMap(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

// The order of the tests is the precedence: a chart clock outranks a rhythm capture, which
// outranks sampled seeds or slow practice.
std::uint32_t section_stage_schema(const AccompanimentPlan& plan) {
    if (plan.chart_clock) return plan_schema::chart_clock;
    if (plan.rhythm_capture) return plan_schema::rhythm_capture;
    if (plan.sampled_seeds || plan_uses_slow_practice(plan)) return plan_schema::sampled_seeds;
    // A plan that has lost its guitar can't keep the guitar's schema. It falls back to
    // with_occurrences when it has occurrences and to plain when it has none.
    if (plan.schema_version == plan_schema::guitar_source) {
        return plan.occurrences.empty() ? plan_schema::plain : plan_schema::with_occurrences;
    }
    return plan.schema_version;
}

// The lock goes with the guitar, so the options don't hold on to a part they no longer request.
void strip_guitar(GenerationOptions& options) {
    options.guitar.reset();
    options.locks.guitar = 0;
}

}  // namespace

// Works on a copy: the caller's options keep their guitar and keyboard for the parts stage.
GenerationOptions section_stage_options(const GenerationOptions& options) {
    auto stage = options;
    strip_guitar(stage);
    disable_keyboard(stage);
    return stage;
}

AccompanimentPlan strip_plan_to_section_stage(const AccompanimentPlan& plan) {
    auto stripped = clone_accompaniment_plan(plan);
    strip_keyboard_from_plan(stripped);
    stripped.guitar_source.reset();
    // The schema is derived from what is left in the copy, so this comes after the keyboard and
    // the guitar source are removed.
    stripped.schema_version = section_stage_schema(stripped);
    strip_guitar(stripped.options);
    // Sections store options of their own, and clearing the plan's options alone would leave the
    // guitar requested there.
    for (auto& [key, section] : stripped.sections) strip_guitar(section.options);
    return stripped;
}

// A previous plan without a rhythm capture is just stripped, which reports no error. One with a
// capture goes through prepare_plan_for_regeneration, whose failure is returned as text.
std::expected<AccompanimentPlan, std::string> rebase_previous_plan(const AccompanimentPlan& previous) {
    if (!previous.rhythm_capture) return strip_plan_to_section_stage(previous);
    auto prepared = prepare_plan_for_regeneration(previous);
    if (!prepared) return std::unexpected(format_generation_error(prepared.error()));
    return std::move(*prepared);
}

std::expected<AccompanimentPlan, std::string> compose_band_accompaniment(
    const sequencer::Song& song, const sequencer::PerformanceSequence& sequence,
    const sequencer::PerformedSong& performed, StyleManifest manifest, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& previous) {
    // Both stages read the caller's coded bytes, and the section stage sees only a stripped copy.
    if (auto bytes = check_generation_option_bytes(options); !bytes) {
        return std::unexpected(format_generation_error(bytes.error()));
    }
    // The style has to list the chart's meter for the plain pulse alone. Under another pulse
    // policy a 12/8 chart goes on with a style that lists just 4/4.
    const bool plain_pulse = pulse_policy_of(options) == plain_pulse_policy;
    const auto meter = performed.song.time_signature;
    if (plain_pulse && !supports_meter(manifest, meter)) {
        return std::unexpected(
            fmt::format("Style '{}' does not support {}/{}. Your source and chart are retained. Choose a "
                        "compatible style or edit the chart meter before generating.",
                        manifest.metadata.displayName, meter.numerator, meter.denominator));
    }

    // Copied now because the manifest is moved into the registry below.
    const StyleId style_id = manifest.id;
    StyleRegistry registry;
    if (auto registered = register_style_manifest(registry, std::move(manifest)); !registered) {
        return std::unexpected(format_style_registry_error(registered.error()));
    }

    std::optional<AccompanimentPlan> rebased;
    if (previous) {
        auto prepared = rebase_previous_plan(*previous);
        if (!prepared) return std::unexpected(std::move(prepared.error()));
        rebased = std::move(*prepared);
    }

    // The section stage drops the guitar, and the guitar's planners each read the revision their
    // own way; a revision no planner knows is refused before anything is planned.
    if (options.guitar) {
        if (auto revision = check_guitar_configuration_revision(*options.guitar); !revision) {
            return std::unexpected(format_generation_error(message_error(revision.error())));
        }
    }

    const auto stage_options = section_stage_options(options);
    auto stage_song = song;
    // The instructions are removed from the copies alone; the caller's song still has them when
    // compose_band_parts reads it.
    stage_song.playback_instructions.clear();
    auto stage_performed = performed.song;
    stage_performed.playback_instructions.clear();

    const bool part_lock = options.locks.bass != 0 || options.locks.drums != 0;
    // Looks the style up when called, after registration, and gives the same stripped options to
    // the sections played.
    const auto section_plan = [&](SectionPlanMode mode) {
        const auto& style = registered_style(registry, style_id);
        return plan_section_arrangement(stage_song, sequence,
                                        section_stage_settings(song, sequence, style, stage_options), rebased, mode);
    };
    const auto generate = [&]() {
        return rebased
                   ? regenerate_accompaniment_for_style(stage_performed, style_id, stage_options, *rebased, registry)
                   : generate_accompaniment_for_style(stage_performed, style_id, stage_options, registry);
    };

    // Holds an error until one of the branches below assigns the real result.
    std::expected<AccompanimentPlan, GenerationError> stage = std::unexpected(GenerationError{});
    const bool practice = options.slow_practice.has_value();
    // With the plain pulse, a fresh plan without slow practice is generated directly. If bass or
    // drums are locked over a previous slow-practice plan, the section plan is used even when
    // practice is now off, with practice = false. The same previous plan without such a lock goes
    // to generate().
    if (!plain_pulse) {
        stage = section_plan(SectionPlanMode{.practice = false, .chart = true});
    } else if (practice || (part_lock && rebased && plan_uses_slow_practice(*rebased))) {
        stage = section_plan(SectionPlanMode{.practice = practice, .chart = false});
    } else {
        stage = generate();
    }
    if (!stage) return std::unexpected(format_generation_error(stage.error()));

    const auto& style = registered_style(registry, style_id);
    const BandSettings global{std::string(style_id.text), style, options};
    // Passes the previous plan as the caller gave it, because stripping removes the guitar source
    // that a guitar lock takes its captures from. The empty map means no section brings settings
    // of its own.
    return compose_band_parts(song, sequence, global, {}, previous, std::move(*stage));
}

}  // namespace tarvel::arranger
