#pragma once
// The band's last stage: arranges a keyboard for every source section whose options enable it,
// reuses a locked section's keyboard when its source is unchanged, stores the sections with the
// song's comping instructions as the plan's keyboard part and returns the validated plan.

#include <expected>
#include <span>
#include <string>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// What the stage reads of the composition: the written song, the performed song with its
// occurrences, the global settings and the per-section settings, and the previous plan if any.
struct KeyboardStageInput {
    const sequencer::Song& song;
    const sequencer::Song& performed;
    std::span<const SectionOccurrence> occurrences;  // of the performed song, in order
    const BandSettings& global;
    const BandSettingsMap& sections;
    const AccompanimentPlan* previous = nullptr;
};

// The plan with its keyboard part and schema 7, or unchanged when no section enables the keyboard.
[[nodiscard]] std::expected<AccompanimentPlan, GenerationError> compose_keyboard_part(const KeyboardStageInput& input,
                                                                                      AccompanimentPlan plan);

// compose_keyboard_part with its error rendered as the user reads it.
[[nodiscard]] std::expected<AccompanimentPlan, std::string> attach_keyboard_part(const KeyboardStageInput& input,
                                                                                 AccompanimentPlan plan);

}  // namespace tarvel::arranger
