/*
 * Takes the keyboard part out of a plan and resets the keyboard settings in its own options and in
 * those of every section, so both levels agree.
 */
#include "arranger-core/plan/section_arrangement/strip_keyboard.hpp"

namespace tarvel::arranger {

void disable_keyboard(GenerationOptions& options) {
    options.part_controls.keyboard = PartControls{};
    options.take_offsets.keyboard = 0;
    options.locks.keyboard = 0;
    options.intensity_modes.keyboard = 1;
    options.keyboard_mode = keyboard_disabled;
}

void strip_keyboard_from_plan(AccompanimentPlan& plan) {
    if (plan.keyboard) {
        // Read before the reset, which destroys the part holding the number.
        plan.schema_version = plan.keyboard->previous_schema;
        plan.keyboard.reset();
    }
    disable_keyboard(plan.options);
    for (auto& [key, arrangement] : plan.sections) disable_keyboard(arrangement.options);
}

}  // namespace tarvel::arranger
