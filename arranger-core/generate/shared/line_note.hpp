#pragma once
// One note written by a line generator, in seconds; the engine bass turns it into a BassEvent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "fret-core/fretboard/tuning.hpp"

namespace tarvel::arranger {

// A bass line note with the fretboard position it was chosen at.
struct LineNote {
    std::string label;                // the chord symbol text
    std::optional<std::string> text;  // copied from the span or segment
    float start = 0.0f;               // seconds
    float end = 0.0f;                 // seconds
    std::uint16_t pitch = 0;          // MIDI note number
    std::uint8_t pitch_class = 0;     // pitch mod 12; 12 marks a rest
    fret::FretPosition position;
    BassNoteRole role = BassNoteRole::Root;
    float velocity_level = 0.0f;      // 0..=1
    std::uint8_t accent = 0;          // flag
    std::vector<std::uint8_t> extra;  // role and articulation marks
    BassArticulation articulation = BassArticulation::Finger;
    std::uint8_t level = 10;  // the phrase's (or chord segment's) level byte

    bool operator==(const LineNote&) const = default;
};

}  // namespace tarvel::arranger
