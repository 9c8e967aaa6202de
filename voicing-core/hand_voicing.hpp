#pragma once
// Two-hand keyboard voicings of one chord symbol: a left hand on the bass note and a right hand that
// plays the chord's tones as one of its inversions near middle C, each scored so that missing chord
// tones weigh most, then wide stretches, the right hand's distance from the middle and the inversion.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fret-core/fretboard/note.hpp"
#include "harmony-core/chord_symbol.hpp"

namespace tarvel::voicing {

// The request: how many voicings, how many notes per hand, and the keys each hand may use.
struct KeyboardHandRanges {
    std::uint64_t max_results = 12;        // 0 reads as 1, above 64 as 64
    std::uint64_t max_notes_per_hand = 4;  // 0 reads as 1; the left hand keeps at most 3
    std::int16_t keyboard_low = 21;
    std::int16_t keyboard_high = 108;
    std::int16_t left_low = 28;
    std::int16_t left_high = 60;
    std::int16_t right_low = 48;
    std::int16_t right_high = 84;
    bool left_fifth = false;       // add the chord's perfect fifth to the left hand
    bool left_doubling = false;    // add the bass pitch class again above the bass
    bool close_right_gaps = true;  // pull right-hand notes more than 14 semitones apart down

    bool operator==(const KeyboardHandRanges&) const = default;
};

// One candidate grip of both hands with its cost (lower is better).
struct HandVoicing {
    std::string chord_name;
    std::vector<fret::Note> left_hand;  // ascending
    std::int16_t left_span = 0;
    std::vector<fret::Note> right_hand;  // ascending
    std::int16_t right_span = 0;
    std::vector<std::uint8_t> sounding_pitch_classes;  // ascending, no repeats
    std::vector<std::uint8_t> missing_pitch_classes;   // in the chord's voicing order
    std::uint64_t inversion = 0;
    float cost = 0.0f;

    bool operator==(const HandVoicing&) const = default;
};

// Why no voicing came back; callers word their own message.
struct HandVoicingError {
    enum class Kind : std::uint8_t { ChordSymbol, InvalidHandRanges, NoPlayableVoicing };
    Kind kind = Kind::NoPlayableVoicing;
    harmony::HarmonyError chord_error{};  // ChordSymbol only

    bool operator==(const HandVoicingError&) const = default;
};

// The symbol's voicings, cheapest first (ties by inversion), at most `max_results` of them.
[[nodiscard]] std::expected<std::vector<HandVoicing>, HandVoicingError> search_hand_voicings(
    std::string_view symbol, const KeyboardHandRanges& ranges);

// The key of `pitch_class` in low..=high (and on the MIDI keyboard 0..=127) closest to `target`,
// the lower one on a tie; none when the range holds no such key.
[[nodiscard]] std::optional<fret::Note> nearest_key(std::int16_t low, std::int16_t high, std::uint8_t pitch_class,
                                                    std::int16_t target);

}  // namespace tarvel::voicing
