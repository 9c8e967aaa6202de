#pragma once
// The keyboard comping part a plan holds: one arranged keyboard per source section, each on the
// section's own clock, with the performed song's comping instructions and the occurrence list that
// lays the sections out along the performance. Projection turns it into the performed notes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "arranger-core/records/section_occurrence.hpp"
#include "sequencer-core/model/playback_instructions.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// One written chord with the keys the pianist holds for it; an empty grip is a rest ("N.C.").
struct KeyboardChord {
    std::string symbol;              // at most 256 bytes
    std::vector<std::uint8_t> grip;  // MIDI keys, strictly ascending
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // exclusive

    bool operator==(const KeyboardChord&) const = default;
};

inline constexpr std::uint8_t left_hand = 0;
inline constexpr std::uint8_t right_hand = 1;

// One performed key.
struct KeyboardNote {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // exclusive
    std::uint8_t key = 60;
    std::uint8_t velocity = 64;
    std::uint8_t hand = right_hand;  // 0 left, 1 right

    bool operator==(const KeyboardNote&) const = default;
};

// A tick span of the sustain pedal or of a hard silence.
struct KeyboardSpan {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // exclusive

    bool operator==(const KeyboardSpan&) const = default;
};

// What the keyboard plays: notes sorted by (start, key), pedal-down spans and spans of silence.
struct KeyboardPerformance {
    std::vector<KeyboardNote> notes;
    std::vector<KeyboardSpan> damper_spans;
    std::vector<KeyboardSpan> hard_silences;

    bool operator==(const KeyboardPerformance&) const = default;
};

// The keyboard of one source section, on the section's own clock starting at tick 0.
struct SectionKeyboard {
    std::vector<sequencer::MeterPoint> meter_points;
    std::vector<KeyboardChord> chords;  // one per written chord, in order
    KeyboardPerformance performance;
    std::uint64_t length = 0;
    std::uint16_t resolution = 960;
    std::uint8_t meter_numerator = 4;
    std::uint8_t meter_denominator = 4;

    bool operator==(const SectionKeyboard&) const = default;
};

// The comped keyboard of a plan, on the performed song's timeline.
struct KeyboardPart {
    std::vector<SectionOccurrence> occurrences;
    std::vector<sequencer::PlaybackInstruction> instructions;  // comping target, normalized
    std::map<std::string, SectionKeyboard> sections;           // by source section key
    std::uint64_t length = 0;
    std::uint32_t previous_schema = 1;  // the plan's schema before the keyboard was added
    std::uint16_t resolution = 960;

    bool operator==(const KeyboardPart&) const = default;
};

inline constexpr std::size_t max_keyboard_chords = 65536;
inline constexpr std::size_t max_keyboard_events = 262144;
inline constexpr std::size_t max_keyboard_symbol_bytes = 256;

}  // namespace tarvel::arranger
