#include "fret-core/fretboard/note.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tarvel::fret {

float midi_frequency(std::uint16_t midi) {
    const float semitones_from_a4 = (static_cast<float>(midi) - 69.0f) / 12.0f;
    return 440.0f * std::exp2(semitones_from_a4);
}

Note note_from_midi(std::uint16_t midi) {
    // Tuned notes lie at MIDI 12 or above; only tunings far beyond any instrument would leave the
    // byte, so pin the octave rather than wrap it.
    const int octave = std::clamp(midi / 12 - 1, 0, 255);
    return Note{
        .pitch_class = static_cast<std::uint8_t>(midi % 12),
        .octave = static_cast<std::uint8_t>(octave),
        .midi = midi,
        .frequency = midi_frequency(midi),
    };
}

std::uint64_t pack_note(const Note& note) {
    return (std::uint64_t{note.pitch_class} << 56) | (std::uint64_t{note.octave} << 48) |
           (std::uint64_t{note.midi} << 32) | std::bit_cast<std::uint32_t>(note.frequency);
}

Note unpack_note(std::uint64_t word) {
    return Note{
        .pitch_class = static_cast<std::uint8_t>(word >> 56),
        .octave = static_cast<std::uint8_t>(word >> 48),
        .midi = static_cast<std::uint16_t>(word >> 32),
        .frequency = std::bit_cast<float>(static_cast<std::uint32_t>(word)),
    };
}

}  // namespace tarvel::fret
