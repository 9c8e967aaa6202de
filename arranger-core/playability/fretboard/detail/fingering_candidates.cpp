/*
 * Enumerates the ways to play one pitch class on a bass tuning within the playable MIDI range.
 * Each position on the tuning is combined with the hand positions that reach it, then with the two
 * strokes of the plucking mode. The nesting of the loops fixes the list's order: position, hand,
 * stroke.
 */
#include "arranger-core/playability/fretboard/fingering_candidates.hpp"

namespace tarvel::arranger {

namespace {

// An open string sounds under any hand position; a fret needs the hand's reach to cover it.
bool hand_reaches(std::uint8_t fret, int hand_position, std::uint8_t hand_width) {
    return fret == 0 || (hand_position <= fret && fret < hand_position + hand_width);
}

}  // namespace

std::vector<FingeringCandidate> bass_fingering_candidates(const FretboardPolicy& policy, const fret::Tuning& tuning,
                                                          std::uint8_t pitch_class) {
    // Strokes are numbered 2 and 3 for the alternate pick and 0 and 1 otherwise.
    const std::uint8_t first_stroke = policy.mode == PluckingMode::AlternatePick ? 2 : 0;
    std::vector<FingeringCandidate> candidates;
    for (const fret::FretPosition& position :
         fret::positions_of_pitch_class(tuning, pitch_class, highest_fretboard_fret)) {
        const std::uint16_t midi = position.note.midi;
        if (midi < lowest_fretboard_pitch || midi > highest_fretboard_pitch) continue;
        for (int hand = 1; hand <= highest_hand_position; ++hand) {
            if (!hand_reaches(position.fret, hand, policy.hand_width)) continue;
            for (std::uint8_t stroke = first_stroke; stroke < first_stroke + 2; ++stroke) {
                // Finger 1 sits at the hand position, so fret 12 with hand 9 gives finger 4. For
                // an open string the value wraps (hand 2 stores 255), so finger has meaning only
                // when fretted is 1.
                candidates.push_back({
                    .fretted = static_cast<std::uint8_t>(position.fret > 0 ? 1 : 0),
                    .finger = static_cast<std::uint8_t>(position.fret - hand + 1),
                    .stroke = stroke,
                    .midi = static_cast<std::uint8_t>(midi),
                    .string = position.string,
                    .fret = position.fret,
                    .hand_position = static_cast<std::uint8_t>(hand),
                });
            }
        }
    }
    return candidates;
}

}  // namespace tarvel::arranger
