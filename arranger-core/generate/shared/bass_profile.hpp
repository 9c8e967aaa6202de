#pragma once
// The bass style profile: everything the line generators (walking and line-section bass) read about
// the instrument, the style and the song's timing. The engine bass fills the song-dependent fields.

#include <cstdint>
#include <optional>
#include <vector>

#include "rhythm-core/feel/groove_feel.hpp"

namespace tarvel::arranger {

// How the profile's beat clock is defined: one constant tempo, or a list of beat times.
enum class BassTempoKind : std::uint8_t {
    Fixed = 0,
    Mapped = 1,
};

// One bass style as the line generators play it. The two flag bytes are the open-string flag (open
// strings may be used, and are slightly preferred) and the low-string flag (a higher string number
// costs a little, so lines stay on the thick strings).
struct BassProfile {
    std::uint8_t tuning_kind = 0;         // fret-core bass tuning: 0 E1 A1 D2 G2, 1 B0 E1 A1 D2 G2
    std::uint16_t candidate_budget = 32;  // 1..=256: the most steps one span is cut into
    float drive = 0.85f;                  // 0..=1.25, scales every velocity level
    std::uint8_t fret_limit = 12;
    std::uint8_t style = 0;            // `styleCodeA`: 0..=7 select the step pattern
    std::uint8_t open_strings = 1;     // flag
    std::uint8_t low_string_cost = 1;  // flag

    // Song-dependent fields.
    BassTempoKind tempo_kind = BassTempoKind::Fixed;
    float tempo = 120.0f;           // beats per minute, the song tempo
    std::vector<float> beat_times;  // seconds of beat i, read by a mapped clock
    float clock_offset = 0.0f;      // seconds of beat 0 on a fixed clock
    rhythm::Meter meter;            // the song meter
    std::optional<rhythm::GrooveFeel> groove_feel;
    float swing = 0.0f;               // 0..=0.45 of a step, read without a groove feel
    std::uint8_t notes_per_beat = 1;  // 1..=16; for style 7 a flag: 1 per beat, 0 per two beats

    bool operator==(const BassProfile&) const = default;
};

}  // namespace tarvel::arranger
