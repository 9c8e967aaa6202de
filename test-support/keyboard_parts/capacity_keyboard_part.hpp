#pragma once
// The largest keyboard part one section may hold: 65,536 G7 chords of an eighth note, each
// sounding its first candidate grip once, 262,144 notes in all, played once.

#include <cstdint>

#include "arranger-core/keys/keyboard_part.hpp"

namespace tarvel::arranger::test_keyboard {

inline KeyboardPart capacity_keyboard_part(std::uint16_t resolution = 960) {
    const std::uint64_t eighth = resolution / 2;
    SectionKeyboard section;
    section.length = max_keyboard_chords * eighth;
    section.resolution = resolution;
    const std::vector<std::uint8_t> grip{55, 59, 62, 65};
    for (std::uint64_t c = 0; c < max_keyboard_chords; ++c) {
        section.chords.push_back({"G7", grip, c * eighth, (c + 1) * eighth});
        for (std::size_t j = 0; j < grip.size(); ++j) {
            section.performance.notes.push_back(
                {c * eighth, c * eighth + eighth * 5 / 6, grip[j], 80, j == 0 ? left_hand : right_hand});
        }
    }
    KeyboardPart part;
    part.occurrences = {SectionOccurrence{"A-1", "A", 0, section.length, 0, section.length, 0}};
    part.length = section.length;
    part.resolution = resolution;
    part.sections.emplace("A", std::move(section));
    return part;
}

}  // namespace tarvel::arranger::test_keyboard
