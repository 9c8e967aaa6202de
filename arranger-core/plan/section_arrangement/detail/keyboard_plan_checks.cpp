/*
 * Checks a plan's keyboard part in stages that build on each other. The clock, counts, occurrence
 * map and playback instructions are compared with the band first, then the occurrences are walked
 * in performance order against the plan's length and the section settings. Last come the reverse
 * lookup from sections to occurrences and a trial projection of the whole part. The first failure
 * ends the check and is returned as an InvalidSong error.
 */
#include "arranger-core/plan/section_arrangement/detail/keyboard_plan_checks.hpp"

#include <algorithm>
#include <map>

#include "arranger-core/keys/projection/keyboard_projection.hpp"

namespace tarvel::arranger {
namespace {

using Check = std::expected<void, GenerationError>;

std::unexpected<GenerationError> song_error(std::string text) {
    return std::unexpected(GenerationError{GenerationError::InvalidSong{std::move(text)}});
}

Check check_clock_and_map(const AccompanimentPlan& plan, const KeyboardPart& keyboard) {
    const bool clock_fits = keyboard.length == plan.length_ticks && keyboard.resolution == plan.ticks_per_quarter;
    // There can be no more sections than occurrences, because each section must be named by at
    // least one occurrence and several occurrences may repeat one section.
    const bool counts_fit = !keyboard.occurrences.empty() && keyboard.occurrences.size() <= max_section_occurrences &&
                            !keyboard.sections.empty() && keyboard.sections.size() <= keyboard.occurrences.size();
    // A plan without occurrences of its own leaves the keyboard's map uncompared here, while a
    // guitar source must match it exactly, even when its list is empty.
    const bool map_fits = (plan.occurrences.empty() || keyboard.occurrences == plan.occurrences) &&
                          (!plan.guitar_source || plan.guitar_source->occurrences == keyboard.occurrences);
    const bool comping_only = std::ranges::all_of(keyboard.instructions, [](const auto& instruction) {
        return instruction.target == sequencer::PlaybackTarget::Comping;
    });
    constexpr std::string_view disagree = "Keyboard source map, controls or clock disagree with the band.";
    if (!clock_fits || !counts_fit || !map_fits || !comping_only) return song_error(std::string(disagree));
    // The instructions must already be in normal form: they are normalized against the plan's
    // length and the result has to equal the input. A list that normalization would change is
    // therefore rejected, not repaired.
    const auto normalized = sequencer::normalize_playback_instructions(keyboard.instructions, plan.length_ticks);
    if (!normalized) return song_error(sequencer::to_string(normalized.error()));
    if (!sequencer::playback_instructions_equal(*normalized, keyboard.instructions)) {
        return song_error(std::string(disagree));
    }
    return {};
}

// Tests one occurrence against the end of the one before it and the first occurrence of the same
// source. Gaps between occurrences are allowed, since the start only has to be at or after
// previous_end; overlaps and empty spans are not.
bool occurrence_is_valid(const SectionOccurrence& occurrence, std::uint64_t previous_end, std::uint64_t timeline_length,
                         const std::map<std::string_view, const SectionOccurrence*>& first_of_key) {
    const auto text_fits = [](const std::string& text) {
        return !text.empty() && text.size() <= max_occurrence_text_chars;
    };
    if (!text_fits(occurrence.source_key) || !text_fits(occurrence.occurrence_id)) return false;
    if (occurrence.source_start >= occurrence.source_end || occurrence.repeat_ordinal > max_repeat_ordinal) {
        return false;
    }
    if (occurrence.performance_start < previous_end || occurrence.performance_start >= occurrence.performance_end ||
        occurrence.performance_end > timeline_length) {
        return false;
    }
    // Unsigned subtraction cannot wrap here, because both spans were found non-empty above.
    if (occurrence.source_end - occurrence.source_start != occurrence.performance_end - occurrence.performance_start) {
        return false;
    }
    // Repeats of a source must all address the same source range, so a key first seen at 0 to 7680
    // fails if it later comes with 0 to 3840.
    const auto earlier = first_of_key.find(occurrence.source_key);
    return earlier == first_of_key.end() || (earlier->second->source_start == occurrence.source_start &&
                                             earlier->second->source_end == occurrence.source_end);
}

// The mode set for the section wins; a key without an arrangement takes the plan's own mode.
std::uint8_t section_keyboard_mode(const AccompanimentPlan& plan, const std::string& key) {
    const auto found = plan.sections.find(key);
    return found == plan.sections.end() ? plan.options.keyboard_mode : found->second.options.keyboard_mode;
}

Check check_occurrences(const AccompanimentPlan& plan, const KeyboardPart& keyboard) {
    std::map<std::string_view, const SectionOccurrence*> first_of_key;
    std::uint64_t previous_end = 0;
    for (const SectionOccurrence& occurrence : keyboard.occurrences) {
        if (!occurrence_is_valid(occurrence, previous_end, plan.length_ticks, first_of_key)) {
            return song_error("Invalid keyboard section occurrence.");
        }
        // emplace keeps the entry of the first occurrence when the key comes again. The map's
        // views and pointers refer into keyboard.occurrences, which stays unchanged during the
        // loop.
        first_of_key.emplace(occurrence.source_key, &occurrence);
        previous_end = occurrence.performance_end;
        const auto entry = keyboard.sections.find(occurrence.source_key);
        const bool disabled = section_keyboard_mode(plan, occurrence.source_key) == keyboard_disabled;
        // A section absent from the part must be disabled in the settings, and a present one must
        // be enabled and exactly as long as the performed span.
        const bool fits =
            entry == keyboard.sections.end()
                ? disabled
                : !disabled && entry->second.length == occurrence.performance_end - occurrence.performance_start;
        if (!fits) return song_error("Keyboard section membership or length differs from its source.");
    }
    return {};
}

Check check_references_and_projection(const KeyboardPart& keyboard) {
    for (const auto& [key, section] : keyboard.sections) {
        const bool referenced =
            std::ranges::any_of(keyboard.occurrences, [&](const SectionOccurrence& o) { return o.source_key == key; });
        if (!referenced) return song_error("Unreferenced keyboard source.");
    }
    // Only the success of the projection counts; the projected result is dropped and its error
    // text becomes the song error.
    if (auto projected = project_keyboard_part(keyboard); !projected) {
        return song_error(std::move(projected.error()));
    }
    return {};
}

}  // namespace

Check check_keyboard_part(const AccompanimentPlan& plan) {
    if (!plan.keyboard) return {};
    const KeyboardPart& keyboard = *plan.keyboard;
    if (auto map = check_clock_and_map(plan, keyboard); !map) return map;
    if (auto occurrences = check_occurrences(plan, keyboard); !occurrences) return occurrences;
    return check_references_and_projection(keyboard);
}

}  // namespace tarvel::arranger
