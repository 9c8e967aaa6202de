/*
 * Adds a keyboard to an accompaniment plan. Each distinct source section gets one keyboard, either
 * arranged from its own song and settings or, under a lock, taken from the previous plan. If at
 * least one section has a keyboard, the keyboard options are written back into the plan, the
 * song's comping instructions are stored beside the sections, and the whole plan is validated
 * before it is returned. If none has, the plan comes back as it was given.
 */
#include "arranger-core/keys_stage/keyboard_stage.hpp"

#include <algorithm>
#include <set>

#include "arranger-core/keys/comping_settings.hpp"
#include "arranger-core/keys/section_keyboard.hpp"
#include "arranger-core/plan/section_arrangement/section_source.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"

namespace tarvel::arranger {
namespace {

std::unexpected<GenerationError> song_error(std::string text) {
    return std::unexpected(GenerationError{GenerationError::InvalidSong{std::move(text)}});
}

// A section without an entry of its own uses the global settings. The result refers into the input
// and is valid only as long as that is.
const BandSettings& settings_for(const KeyboardStageInput& input, const std::string& key) {
    const auto found = input.sections.find(key);
    return found == input.sections.end() ? input.global : found->second;
}

// The locked section's stored keyboard, when the previous plan played the same source span and
// its chords, meter and length are those of the section song.
std::expected<SectionKeyboard, GenerationError> locked_section_keyboard(const AccompanimentPlan* previous,
                                                                        const SectionOccurrence& occurrence,
                                                                        const sequencer::Song& section) {
    // All reasons for refusing a lock share one error, so the caller cannot tell a missing
    // previous keyboard from a changed chord.
    const auto refuse = [] {
        return std::unexpected(GenerationError{
            GenerationError::LockedIncompatible{"Keyboard lock needs the same source, chords and meter."}});
    };
    if (!previous || !previous->keyboard) return refuse();
    const KeyboardPart& part = *previous->keyboard;
    // Only the source key and span are compared, not the place in the performance, so a lock still
    // holds when a section has moved or is repeated more often.
    const bool same_span = std::ranges::any_of(part.occurrences, [&](const SectionOccurrence& o) {
        return o.source_key == occurrence.source_key && o.source_start == occurrence.source_start &&
               o.source_end == occurrence.source_end;
    });
    const auto stored = part.sections.find(occurrence.source_key);
    // The test against end() comes before stored is dereferenced and must stay in front of the
    // comparison.
    if (!same_span || stored == part.sections.end() || !compare_section_keyboard_source(stored->second, section)) {
        return refuse();
    }
    // Hands out a copy; the previous plan keeps its own.
    return stored->second;
}

std::expected<SectionKeyboard, GenerationError> section_keyboard(const KeyboardStageInput& input,
                                                                 const SectionOccurrence& occurrence,
                                                                 const BandSettings& settings,
                                                                 const GenerationOptions& options) {
    // Needed for a locked section too, as the stored keyboard is compared with this song.
    auto section = extract_section_source_song(input.song, occurrence.source_key);
    if (!section) return std::unexpected(std::move(section.error()));
    // A locked section returns before the style is resolved, so a changed style neither alters its
    // keyboard nor makes it fail.
    if (options.locks.keyboard != 0) return locked_section_keyboard(input.previous, occurrence, *section);
    auto manifest = resolve_section_style_manifest(settings);
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    const KeyboardCompingSettings comping = keyboard_comping_settings(settings.style_id, *manifest, options);
    auto arranged = arrange_section_keyboard(*section, comping);
    if (!arranged) return song_error(std::move(arranged.error()));
    return std::move(*arranged);
}

// The keyboard bytes the section stage reset, put back from the settings the section asked for.
void restore_keyboard_options(GenerationOptions& target, const GenerationOptions& source) {
    PartControls& controls = target.part_controls.keyboard;
    const PartControls& asked = source.part_controls.keyboard;
    controls.intensity_dial = asked.intensity_dial;
    controls.fill = asked.fill;
    controls.extra_a = asked.extra_a;
    controls.extra_b = asked.extra_b;
    target.take_offsets.keyboard = source.take_offsets.keyboard;
    target.locks.keyboard = source.locks.keyboard;
    target.intensity_modes.keyboard = source.intensity_modes.keyboard;
    target.keyboard_mode = source.keyboard_mode;
    target.keyboard_hand = source.keyboard_hand;
    target.keyboard_flag = source.keyboard_flag;
}

void restore_plan_keyboard_options(const KeyboardStageInput& input, AccompanimentPlan& plan) {
    // The plan has one set of options for all sections, so it takes the keyboard fields of the
    // first occurrence's section. Without occurrences there is no front() to read, and the global
    // settings serve.
    const BandSettings& first =
        plan.occurrences.empty() ? input.global : settings_for(input, plan.occurrences.front().source_key);
    restore_keyboard_options(plan.options, first.options);
    for (auto& [key, arrangement] : plan.sections) {
        restore_keyboard_options(arrangement.options, settings_for(input, key).options);
    }
}

}  // namespace

// Takes the plan by value and returns it only on success; after a failure the caller gets the
// error and no partly changed plan.
std::expected<AccompanimentPlan, GenerationError> compose_keyboard_part(const KeyboardStageInput& input,
                                                                        AccompanimentPlan plan) {
    if (input.occurrences.empty() && input.global.options.keyboard_mode != keyboard_disabled) {
        return std::unexpected(GenerationError{GenerationError::InvalidOptions{"Keyboard needs a source section."}});
    }
    std::map<std::string, SectionKeyboard> sections;
    std::set<std::string, std::less<>> handled;
    for (const SectionOccurrence& occurrence : input.occurrences) {
        // Repeats are passed over: for A A B A, A is arranged once and B once. The key is recorded
        // before the options are read, so a disabled section is not looked at again either.
        if (!handled.insert(occurrence.source_key).second) continue;
        const BandSettings& settings = settings_for(input, occurrence.source_key);
        // The validated options, not the raw ones, decide whether the section has a keyboard and
        // go into its arranging.
        auto options = validate_generation_options(settings.options);
        if (!options) return std::unexpected(std::move(options.error()));
        if (options->keyboard_mode == keyboard_disabled) continue;
        auto keyboard = section_keyboard(input, occurrence, settings, *options);
        if (!keyboard) return std::unexpected(std::move(keyboard.error()));
        sections.emplace(occurrence.source_key, std::move(*keyboard));
    }
    // With the keyboard disabled in all sections, options and schema version must stay untouched,
    // so this comes before any change to the plan.
    if (sections.empty()) return plan;

    restore_plan_keyboard_options(input, plan);
    // The full list is normalised before it is filtered, so a bad instruction for another target
    // also fails here.
    auto instructions =
        sequencer::normalize_playback_instructions(input.performed.playback_instructions, input.performed.length_ticks);
    if (!instructions) return song_error(sequencer::to_string(instructions.error()));
    std::erase_if(*instructions, [](const sequencer::PlaybackInstruction& instruction) {
        return instruction.target != sequencer::PlaybackTarget::Comping;
    });
    // Stores the plan's schema version as it was before the keyboard. The next assignment
    // overwrites that version, so the two must keep this order.
    plan.keyboard = KeyboardPart{{input.occurrences.begin(), input.occurrences.end()},
                                 std::move(*instructions),
                                 std::move(sections),
                                 input.performed.length_ticks,
                                 plan.schema_version,
                                 input.performed.ticks_per_quarter};
    plan.schema_version = plan_schema::keyboard;
    // Runs last, so the check sees the plan with its keyboard, restored options and new version
    // together.
    if (auto valid = validate_accompaniment_plan(plan); !valid) return std::unexpected(std::move(valid.error()));
    return plan;
}

// Does the same work as compose_keyboard_part but gives a failure as formatted text.
std::expected<AccompanimentPlan, std::string> attach_keyboard_part(const KeyboardStageInput& input,
                                                                   AccompanimentPlan plan) {
    auto composed = compose_keyboard_part(input, std::move(plan));
    if (!composed) return std::unexpected(format_generation_error(composed.error()));
    return std::move(*composed);
}

}  // namespace tarvel::arranger
