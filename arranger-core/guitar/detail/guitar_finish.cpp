/*
 * Composes the performed song's guitar part from the captured sources and closes the accompaniment
 * plan around it. finish_guitar_part first composes, either by direct assembly or with played
 * controls, and only when that succeeds does it change the plan it was handed. The steps then
 * build on each other: schema version, the user's settings, the keyboard strip, the guitar source,
 * the sampled seeds, and last the validation of the finished plan. A refusal at any stage comes
 * back as text in place of a plan.
 */
#include "arranger-core/guitar/guitar_finish.hpp"

#include <variant>

#include "arranger-core/plan/guitar_capture/captured_guitar_checks.hpp"
#include "arranger-core/plan/section_arrangement/strip_keyboard.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/plan/validation/sampled_seeds.hpp"
#include "arranger-core/sections/plan/section_plan.hpp"
#include "arranger-core/strum/compose/assembly/guitar_assembly.hpp"
#include "arranger-core/strum/compose/controls/controlled_guitar.hpp"

namespace tarvel::arranger {
namespace {

// The song's part and whether the complete-template fallback composed it.
struct ComposedGuitar {
    GuitarPerformance performance;
    bool fallback = false;
};

// Without played controls the sources are assembled directly. With them there are up to two
// attempts, and the returned flag is true only when the second one, which may strike templates,
// supplied the part.
std::expected<ComposedGuitar, std::string> compose_guitar(const sequencer::PerformedSong& performed,
                                                          const CanonicalGuitarSourceMap& sources,
                                                          const std::vector<SectionOccurrence>& occurrences,
                                                          PlayedGuitarControls played) {
    const sequencer::Song& song = performed.song;
    if (played == PlayedGuitarControls::Absent) {
        auto assembled = assemble_guitar_part(song, sources, occurrences, AssemblyCheck::Verified);
        if (!assembled) return std::unexpected(to_string(assembled.error()));
        return ComposedGuitar{std::move(*assembled), false};
    }
    // Both attempts use the same loop count, so they differ only in how a missing template is
    // treated.
    constexpr std::uint8_t loops = 1;
    auto controlled = compose_controlled_guitar(song, sources, occurrences, loops, TemplateFallback::Refuse);
    if (controlled) return ComposedGuitar{std::move(*controlled), false};
    // A controlled span without its complete chord-entry template is struck once from the
    // template instead; any other refusal stands.
    if (!std::holds_alternative<GuitarError::ChordTemplate>(controlled.error().value)) {
        return std::unexpected(to_string(controlled.error()));
    }
    auto struck = compose_controlled_guitar(song, sources, occurrences, loops, TemplateFallback::Strike);
    if (!struck) return std::unexpected(to_string(struck.error()));
    return ComposedGuitar{std::move(*struck), true};
}

// The first match decides, so the order is a ranking: a plan with both a chart clock and sampled
// seeds gets the chart clock schema.
std::uint32_t guitar_plan_schema(const AccompanimentPlan& plan) {
    if (plan.chart_clock) return plan_schema::chart_clock;
    if (plan.rhythm_capture) return plan_schema::rhythm_capture;
    if (plan.sampled_seeds || plan_uses_slow_practice(plan)) return plan_schema::sampled_seeds;
    return plan_schema::guitar_source;
}

// The fallback outranks the chart clock: a struck part in a chart clock plan is recorded as
// template_fallback, while an unstruck one there is recorded as chart_clock whether or not
// controls were played.
std::uint32_t capture_kind(const AccompanimentPlan& plan, PlayedGuitarControls played, bool fallback) {
    if (fallback) return guitar_capture_kind::template_fallback;
    if (plan.chart_clock) return guitar_capture_kind::chart_clock;
    return played == PlayedGuitarControls::Present ? guitar_capture_kind::controlled : guitar_capture_kind::assembled;
}

// The result refers into one of the two arguments, so both must outlive its use.
const BandSettings& settings_of(const std::string& key, const BandSettings& global, const BandSettingsMap& settings) {
    const auto found = settings.find(key);
    return found == settings.end() ? global : found->second;
}

// The settings copies back to the user's: the section stage planned them without guitar.
void restore_settings(AccompanimentPlan& plan, const BandSettings& global, const BandSettingsMap& settings) {
    // The plan has one set of options but may hold several sections; the section played first
    // supplies it, and the global settings do when nothing is played.
    plan.options = plan.occurrences.empty()
                       ? global.options
                       : settings_of(plan.occurrences.front().source_key, global, settings).options;
    // Only the style, its captured manifest and the options are replaced; the rest of each
    // arrangement stays as planned.
    for (auto& [key, arrangement] : plan.sections) {
        const BandSettings& own = settings_of(key, global, settings);
        arrangement.style_id = own.style_id;
        arrangement.captured_manifest = own.captured_manifest;
        arrangement.options = own.options;
    }
}

}  // namespace

std::expected<AccompanimentPlan, std::string> finish_guitar_part(
    const sequencer::PerformedSong& performed, const BandSettings& global, const BandSettingsMap& settings,
    PlayedGuitarControls played, GuitarSourceCaptures captured, const std::optional<AccompanimentPlan>& previous,
    AccompanimentPlan plan) {
    const std::vector<SectionOccurrence> occurrences = performed_occurrences(performed);
    auto composed = compose_guitar(performed, captured.sources, occurrences, played);
    if (!composed) return std::unexpected(std::move(composed.error()));

    // The schema is chosen while the plan still carries the options it came with, before
    // restore_settings replaces them.
    set_effective_schema_version(plan, guitar_plan_schema(plan));
    restore_settings(plan, global, settings);
    strip_keyboard_from_plan(plan);
    const std::uint32_t kind = capture_kind(plan, played, composed->fallback);
    // Moving the performance out leaves the fallback flag readable, since it is a separate member.
    // The occurrences stored are the same list the part was composed over.
    plan.guitar_source =
        CapturedGuitarSource{std::move(composed->performance), occurrences, std::move(captured.captures), kind,
                             static_cast<std::uint8_t>(composed->fallback ? 1 : 0)};
    // The plan is moved in here, so from this point on only the returned plan may be used.
    auto seeded = capture_sampled_seeds(std::move(plan), previous);
    if (!seeded) return std::unexpected(format_generation_error(seeded.error()));
    if (auto valid = validate_accompaniment_plan(*seeded); !valid) {
        return std::unexpected(format_generation_error(valid.error()));
    }
    return std::move(*seeded);
}

}  // namespace tarvel::arranger
