/*
 * Renders each kind of drum kit error as one fixed sentence. Three kinds print the detail text and
 * three others the hit index; the rest use neither, so the code that raises them can leave those
 * fields empty or zero.
 */
#include "arranger-core/playability/drum_kit/drum_kit_error.hpp"

#include <fmt/format.h>

#include "base-core/invariant.hpp"

namespace tarvel::arranger {

std::string to_string(const DrumKitError& error) {
    using Kind = DrumKitError::Kind;
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added. A value that matches no case falls through to the invariant
    // failure.
    switch (error.kind) {
        case Kind::InvalidSetup:
            return fmt::format("invalid drummer setup: {}", error.detail);
        case Kind::InvalidTimeline:
            return fmt::format("invalid drum timeline: {}", error.detail);
        case Kind::EventCountExceeded:
            return fmt::format("drum kit event count exceeds {}", max_drum_kit_events);
        case Kind::HiHatHardwareMissing:
            return fmt::format("event {} needs hi-hat hardware/state not declared by this setup", error.hit);
        case Kind::UnsupportedChoke:
            return fmt::format("event {} uses an unsupported physical choke gesture", error.hit);
        case Kind::NoWitness:
            return fmt::format("required score has no witness under the declared kit constraints (event {})",
                               error.hit);
        case Kind::WorkBudgetExceeded:
            return "drum search/verification exceeded its explicit work budget";
        case Kind::InvalidWitness:
            return fmt::format("invalid drum witness: {}", error.detail);
        case Kind::EmptyResult:
            return "no playable strokes remain; an empty result is not successful simplification";
    }
    base::invariant_failure("drum kit error kind");
}

}  // namespace tarvel::arranger
