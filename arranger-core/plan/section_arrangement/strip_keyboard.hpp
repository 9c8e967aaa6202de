#pragma once
// Reduces a plan to its drums-and-bass stage as far as the keyboard goes: the keyboard part leaves
// (its underlying schema comes back) and every options copy forgets its keyboard settings.

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"

namespace tarvel::arranger {

// Removes the keyboard part and disables the keyboard in the plan's and every section's options;
// the hand position byte is kept.
void strip_keyboard_from_plan(AccompanimentPlan& plan);

// Disables the keyboard in one options copy: its controls, take offset and lock cleared, intensity
// mode unchanged (1) and mode 3; the hand position byte is kept.
void disable_keyboard(GenerationOptions& options);

}  // namespace tarvel::arranger
