#pragma once
// The validation that the limb solver and its verifier share: setup bounds, the travel matrix,
// the hit count, the song, the tempo ceiling, the clock, and each hit's classification.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "arranger-core/playability/drum_kit/detail/drum_classification.hpp"
#include "arranger-core/playability/drum_kit/drum_kit_error.hpp"
#include "arranger-core/playability/drum_kit/drummer_setup.hpp"
#include "arranger-core/playability/drum_kit/limb_claims.hpp"
#include "arranger-core/records/drum_hit.hpp"
#include "sequencer-core/model/clock.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// What validation establishes for one call: the limits in ticks and each hit's class.
struct DrumInputs {
    DrumKitRules rules;
    std::vector<DrumHitClass> classes;  // one per hit, in list order
};

// Checks everything in a fixed order and stops at the first failure.
[[nodiscard]] std::expected<DrumInputs, DrumKitError> validate_drum_inputs(const DrummerSetup& setup,
                                                                           const sequencer::Song& song,
                                                                           std::span<const DrumHit> hits,
                                                                           float tempo_ceiling);

}  // namespace tarvel::arranger
