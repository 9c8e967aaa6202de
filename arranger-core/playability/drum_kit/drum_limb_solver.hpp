#pragma once
// Proves a drum part playable by one drummer: every required hit gets a limb through an exact
// 2-SAT solve, then optional soft strokes are added greedily where they fit. The verifier re-proves
// a stored plan against the same inputs instead of trusting it.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "arranger-core/playability/drum_kit/drum_kit_error.hpp"
#include "arranger-core/playability/drum_kit/drummer_setup.hpp"
#include "arranger-core/playability/drum_kit/limb_claims.hpp"
#include "arranger-core/records/drum_hit.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// One hit of the part and the limb that plays it.
struct DrumLimbAssignment {
    HiHatDuty duty;
    std::uint64_t hit = 0;  // index in the caller's hit list
    Limb limb = Limb::RightHand;

    bool operator==(const DrumLimbAssignment&) const = default;
};

// A proven limb assignment of a drum part.
struct DrumLimbPlan {
    std::vector<DrumLimbAssignment> assignments;  // by the hit's start tick, then hit index
    std::vector<std::uint64_t> omitted;           // optional hits left out, ascending
    std::uint64_t required_count = 0;
    std::uint64_t work_used = 0;
    bool simplified = false;  // omitted is not empty

    bool operator==(const DrumLimbPlan&) const = default;
};

// Assigns a limb to every required hit and to every optional hit that fits, checking all limits at
// `tempo_ceiling`. Fails without a partial result; a spent work budget is WorkBudgetExceeded.
[[nodiscard]] std::expected<DrumLimbPlan, DrumKitError> solve_drum_limbs(const DrummerSetup& setup,
                                                                         const sequencer::Song& song,
                                                                         std::span<const DrumHit> hits,
                                                                         float tempo_ceiling);

// Re-checks every stored choice of `plan` against the same inputs, on a fresh work budget.
[[nodiscard]] std::expected<void, DrumKitError> verify_drum_limb_plan(const DrummerSetup& setup,
                                                                      const sequencer::Song& song,
                                                                      std::span<const DrumHit> hits,
                                                                      float tempo_ceiling, const DrumLimbPlan& plan);

}  // namespace tarvel::arranger
