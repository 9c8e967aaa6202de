#pragma once
// One grip per written chord: the candidate close shapes of a chord symbol, and the choice of one
// candidate per chord of a section that moves the hand least from chord to chord.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "arranger-core/keys/keyboard_part.hpp"
#include "sequencer-core/model/song.hpp"
#include "voicing-core/hand_voicing.hpp"

namespace tarvel::arranger {

using KeyboardGrip = std::vector<std::uint8_t>;  // strictly ascending MIDI keys; empty = rest

// The hand-voicing search a symbol the chord table cannot read falls back on.
using HandVoicingSearch = std::expected<std::vector<voicing::HandVoicing>, voicing::HandVoicingError> (*)(
    std::string_view symbol, const voicing::KeyboardHandRanges& ranges);

// The candidate grips of a symbol in generation order, without duplicates, or
// "Cannot voice X on the keyboard." / "No playable keyboard shape for X.".
[[nodiscard]] std::expected<std::vector<KeyboardGrip>, std::string> voice_keyboard_chord(std::string_view symbol);
// The same with another fallback search (tests reach the fallback through it).
[[nodiscard]] std::expected<std::vector<KeyboardGrip>, std::string> voice_keyboard_chord(std::string_view symbol,
                                                                                         HandVoicingSearch fallback);

// The candidates of each distinct symbol, voiced once and kept for the rest of a walk.
class KeyboardGripCache {
public:
    // The symbol's candidates (alive as long as the cache), or its voicing error.
    [[nodiscard]] std::expected<const std::vector<KeyboardGrip>*, std::string> candidates(std::string_view symbol);

private:
    std::map<std::string, std::vector<KeyboardGrip>, std::less<>> by_symbol_;
};

// Close shapes of a pitch-class set: one per lowest key 54..=67 of the set, each pitch class at its
// first key at or above it; appended to `shapes` unless already there.
void add_close_keyboard_shapes(std::vector<std::uint8_t> pitch_classes, std::vector<KeyboardGrip>& shapes);

// How awkward a grip is on its own: narrow shapes, and tops and bottoms far from the middle, cost.
[[nodiscard]] std::uint64_t keyboard_grip_cost(const KeyboardGrip& grip);

// True for the explicit no-chord label ("N.C." in any ASCII case) of the free-label kind.
[[nodiscard]] bool is_keyboard_rest(const sequencer::ChordEvent& chord);
[[nodiscard]] bool is_no_chord_symbol(std::string_view symbol);

// One chord per written chord of the song, in order, with the grips of the cheapest path (first
// minimum wins), or "Too many harmonies for the keyboard part." or a voicing error.
[[nodiscard]] std::expected<std::vector<KeyboardChord>, std::string> voice_section_harmony(
    const sequencer::Song& section);

}  // namespace tarvel::arranger
