/*
 * Checks a policy's numeric limits in one pass and hands back either an equal policy or one error
 * that lists the accepted ranges.
 */
#include "arranger-core/playability/fretboard/fretboard_policy.hpp"

namespace tarvel::arranger {

std::expected<FretboardPolicy, FretboardError> validate_fretboard_policy(const FretboardPolicy& policy) {
    // The repeat bound depends on the attack: with attack 60, repeat may run from 60 to 120, both
    // included.
    const bool valid = policy.hand_width >= 1 && policy.hand_width <= 4 && policy.attack_ms >= 1 &&
                       policy.attack_ms <= 1000 && policy.repeat_ms >= policy.attack_ms &&
                       policy.repeat_ms <= 2 * policy.attack_ms && policy.crossing_ms <= 250 &&
                       policy.shift_ms_per_fret >= 1 && policy.shift_ms_per_fret <= 1000 && policy.max_leap >= 1 &&
                       policy.max_leap <= 24;
    if (valid) return policy;
    return std::unexpected(FretboardError{FretboardError::InvalidOptions{
        "hand width 1..=4, attack 1..=1000 ms, repeat 1..=2 attack periods, crossing 0..=250 ms, "
        "shift 1..=1000 ms/fret, leap 1..=24 semitones required"}});
}

}  // namespace tarvel::arranger
