#pragma once
// The bass player's hand limits: how fast the plucking hand repeats and crosses strings, how fast
// the fretting hand shifts, how wide it reaches, and how far the line may leap.

#include <cstdint>
#include <expected>
#include <string_view>

#include "arranger-core/playability/fretboard/fretboard_error.hpp"

namespace tarvel::arranger {

// One player's limits; validate_fretboard_policy states the accepted ranges.
struct FretboardPolicy {
    std::uint16_t attack_ms = 0;          // 1..=1000, alternating strokes
    std::uint16_t repeat_ms = 0;          // attack_ms..=2 x attack_ms, the same stroke twice
    std::uint16_t crossing_ms = 0;        // 0..=250 per string crossed
    std::uint16_t shift_ms_per_fret = 0;  // 1..=1000 per hand position moved
    std::uint8_t hand_width = 0;          // 1..=4 frets covered from the hand position
    std::uint8_t max_leap = 0;            // 1..=24 semitones between consecutive notes
    PluckingMode mode = PluckingMode::Fingerstyle;
    std::uint8_t free_register = 0;  // flag: a note may sound in another octave, at a cost

    bool operator==(const FretboardPolicy&) const = default;
};

// The policy unchanged, or InvalidOptions naming every bound.
[[nodiscard]] std::expected<FretboardPolicy, FretboardError> validate_fretboard_policy(const FretboardPolicy& policy);

}  // namespace tarvel::arranger
