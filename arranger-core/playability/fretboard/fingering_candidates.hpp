#pragma once
// The ways a bass player can finger one pitch class: every string and fret that sounds it in the
// bass range, under every hand position that reaches the fret, with either plucking stroke.

#include <cstdint>
#include <vector>

#include "arranger-core/playability/fretboard/fretboard_policy.hpp"
#include "fret-core/fretboard/tuning.hpp"

namespace tarvel::arranger {

inline constexpr std::uint8_t lowest_fretboard_pitch = 28;   // E1, the open low string
inline constexpr std::uint8_t highest_fretboard_pitch = 55;  // G3, the high string at fret 12
inline constexpr std::uint8_t highest_fretboard_fret = 12;
inline constexpr std::uint8_t highest_hand_position = 12;

// One fingering of a note.
struct FingeringCandidate {
    std::uint8_t fretted = 0;        // 1 when the fret is above 0
    std::uint8_t finger = 0;         // fret - hand position + 1 (mod 256); meaningless when open
    std::uint8_t stroke = 0;         // 0/1 Fingerstyle, 2/3 AlternatePick
    std::uint8_t midi = 0;           // the sounding note
    std::uint8_t string = 0;         // 1 = the lowest string
    std::uint8_t fret = 0;           // 0..=12
    std::uint8_t hand_position = 0;  // 1..=12

    bool operator==(const FingeringCandidate&) const = default;
};

// The candidates of `pitch_class` on `tuning` up to fret 12 sounding MIDI 28..=55: by position
// (string from the lowest, then fret), then hand position 1..=12, then the two strokes in order.
[[nodiscard]] std::vector<FingeringCandidate> bass_fingering_candidates(const FretboardPolicy& policy,
                                                                        const fret::Tuning& tuning,
                                                                        std::uint8_t pitch_class);

}  // namespace tarvel::arranger
