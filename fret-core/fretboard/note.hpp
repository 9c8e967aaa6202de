#pragma once
// A sounding note as the fretboard models carry it: pitch class, octave, MIDI number and frequency,
// packed into one 64-bit word (most significant first) so a note travels as a single value.

#include <cstdint>

namespace tarvel::fret {

// Pitch classes count semitones from C (0 = C ... 11 = B); optional pitch-class fields use 12.
inline constexpr std::uint8_t no_pitch_class = 12;

// One note, unpacked; pack_note gives the one-word form.
struct Note {
    std::uint8_t pitch_class = 0;
    std::uint8_t octave = 0;
    std::uint16_t midi = 0;  // pitch class + 12 x octave + 12
    float frequency = 0.0f;  // 440 x 2^((midi - 69) / 12), single precision

    bool operator==(const Note&) const = default;
};

// The note of a MIDI number: pitch class midi mod 12, octave midi div 12 - 1 (held in 0..=255).
[[nodiscard]] Note note_from_midi(std::uint16_t midi);

// The equal-tempered frequency of a MIDI number, A4 = 69 = 440 Hz, in single precision.
[[nodiscard]] float midi_frequency(std::uint16_t midi);

// Bits 56..63 pitch class, 48..55 octave, 32..47 MIDI, 0..31 the frequency's float bits.
[[nodiscard]] std::uint64_t pack_note(const Note& note);
[[nodiscard]] Note unpack_note(std::uint64_t word);

}  // namespace tarvel::fret
