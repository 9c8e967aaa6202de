/*
 * Checks the conversion from MIDI number to note, and the layout and round trip of the packed
 * 64-bit word.
 */
#include "fret-core/fretboard/note.hpp"

#include <bit>

#include <gtest/gtest.h>

namespace tarvel::fret {
namespace {

TEST(Note, MidiNumbersNameTheirPitchClassOctaveAndFrequency) {
    struct Case {
        const char* name;
        std::uint16_t midi;
        std::uint8_t pitch_class;
        std::uint8_t octave;
        float frequency;
    };
    // MIDI 81 gives octave 81 / 12 - 1 = 5 and pitch class 81 % 12 = 9. MIDI 11 would give octave
    // -1, which is held at 0, while its frequency still follows the MIDI number.
    const Case cases[] = {
        {"A4 is the reference", 69, 9, 4, 440.0f},
        {"A5 doubles it", 81, 9, 5, 880.0f},
        {"E1 is the open low bass string", 28, 4, 1, 41.2034454f},
        {"C0 starts octave 0", 12, 0, 0, 16.3515978f},
        {"B-1 is held at octave 0", 11, 11, 0, 15.4338532f},
    };
    for (const Case& c : cases) {
        const Note note = note_from_midi(c.midi);
        EXPECT_EQ(note.pitch_class, c.pitch_class) << c.name;
        EXPECT_EQ(note.octave, c.octave) << c.name;
        EXPECT_EQ(note.midi, c.midi) << c.name;
        EXPECT_FLOAT_EQ(note.frequency, c.frequency) << c.name;
    }
}

TEST(Note, PacksMostSignificantFieldFirst) {
    const Note a4 = note_from_midi(69);
    const std::uint64_t word = pack_note(a4);
    // From the top, the word holds 8 bits of pitch class, 8 of octave, 16 of MIDI number and 32 of
    // frequency.
    EXPECT_EQ(word >> 56, 9u);
    EXPECT_EQ((word >> 48) & 0xFF, 4u);
    EXPECT_EQ((word >> 32) & 0xFFFF, 69u);
    EXPECT_EQ(static_cast<std::uint32_t>(word), std::bit_cast<std::uint32_t>(440.0f));
    // Exact equality holds because the frequency travels as its bit pattern, without rounding.
    EXPECT_EQ(unpack_note(word), a4);
    EXPECT_EQ(unpack_note(pack_note(note_from_midi(28))), note_from_midi(28));
}

}  // namespace
}  // namespace tarvel::fret
