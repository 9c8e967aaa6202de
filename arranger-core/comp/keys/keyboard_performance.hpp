#pragma once
// The performed keyboard of a section or a whole song: its notes, where the sustain pedal is down
// and the hard silences no note may cross. Phrasing writes it per section, the projection lays it
// out along the performance, and the player scores it as the keys part.

#include <cstdint>
#include <vector>

namespace tarvel::arranger {

// One struck key; hand 0 is the left, 1 the right.
struct KeyboardNote {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    std::uint8_t hand = 0;

    bool operator==(const KeyboardNote&) const = default;
};

// A half-open tick span: a damper span or a hard silence.
struct KeyboardSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    bool operator==(const KeyboardSpan&) const = default;
};

struct KeyboardPerformance {
    std::vector<KeyboardNote> notes;  // by start, then key
    std::vector<KeyboardSpan> dampers;
    std::vector<KeyboardSpan> hard_silences;

    bool operator==(const KeyboardPerformance&) const = default;
};

}  // namespace tarvel::arranger
