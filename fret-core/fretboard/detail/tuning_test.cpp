/*
 * Checks the built-in tunings and the fret arithmetic by MIDI number, mostly on the standard four
 * strings 28, 33, 38 and 43. It also fixes the edges: unknown kinds, empty tunings, an index past
 * the last string and a fret limit of zero.
 */
#include "fret-core/fretboard/tuning.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "base-core/invariant.hpp"

namespace tarvel::fret {
namespace {

// Reads each string at fret 0, so whole tunings can be compared as plain numbers.
std::vector<std::uint16_t> open_midis(const Tuning& tuning) {
    std::vector<std::uint16_t> midis;
    for (std::size_t i = 0; i < tuning.strings.size(); ++i) {
        midis.push_back(tuning_note_at(tuning, static_cast<std::uint8_t>(i), 0).midi);
    }
    return midis;
}

TEST(Tuning, BassTuningKindsSelectTheirStrings) {
    struct Case {
        std::uint8_t kind;
        std::vector<std::uint16_t> midis;
    };
    const Case cases[] = {
        {0, {28, 33, 38, 43}},   {1, {23, 28, 33, 38, 43}}, {2, {23, 28, 33, 38, 43, 48}},
        {3, {26, 33, 38, 43}},   {7, {28, 33, 38, 43}},  // unknown kinds fall back to standard
        {255, {28, 33, 38, 43}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open_midis(bass_tuning(c.kind)), c.midis) << int{c.kind};
    }
}

TEST(Tuning, LowestNoteIsTheFirstStringOrE1) {
    EXPECT_EQ(tuning_lowest_note(bass_tuning(1)).midi, 23);
    const Note empty = tuning_lowest_note(Tuning{});
    EXPECT_EQ(empty, note_from_midi(28));
    EXPECT_NEAR(empty.frequency, 41.2f, 0.01f);
}

TEST(Tuning, NoteAtAFretAddsSemitonesAndRenormalises) {
    // 43 + 5 = 48 crosses into the next octave: 48 % 12 is 0 and 48 / 12 - 1 is 3.
    const Note note = tuning_note_at(bass_tuning(0), 3, 5);  // G2 + 5 = C3
    EXPECT_EQ(note.midi, 48);
    EXPECT_EQ(note.pitch_class, 0);
    EXPECT_EQ(note.octave, 3);
    // Indices count from 0, so 4 is one past the last of four strings.
    EXPECT_THROW((void)tuning_note_at(bass_tuning(0), 4, 0), base::InvariantFailure);
}

TEST(Tuning, PositionsOfPitchClassRunByStringThenFret) {
    struct Expected {
        std::uint8_t string;
        std::uint8_t fret;
        std::uint16_t midi;
    };
    // Pitch class 4 is E. String 1 has it open and again at fret 12, which shows that the limit is
    // inclusive; string 3 has it at fret 2, since 38 + 2 = 40.
    const std::vector<FretPosition> positions = positions_of_pitch_class(bass_tuning(0), 4, 12);
    const Expected expected[] = {{1, 0, 28}, {1, 12, 40}, {2, 7, 40}, {3, 2, 40}, {4, 9, 52}};
    // An assert, not an expect, because the loop indexes both lists by the same counter.
    ASSERT_EQ(positions.size(), std::size(expected));
    for (std::size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(positions[i].string, expected[i].string) << i;
        EXPECT_EQ(positions[i].fret, expected[i].fret) << i;
        EXPECT_EQ(positions[i].note, note_from_midi(expected[i].midi)) << i;
    }
}

TEST(Tuning, MaxFretZeroYieldsOnlyOpenStrings) {
    // Pitch class 9 is A, found open only on string 2, as 33 % 12 = 9.
    const std::vector<FretPosition> a = positions_of_pitch_class(bass_tuning(0), 9, 0);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].string, 2);
    EXPECT_EQ(a[0].fret, 0);
    // The open strings have pitch classes 4, 9, 2 and 7, so 1 matches none.
    EXPECT_TRUE(positions_of_pitch_class(bass_tuning(0), 1, 0).empty());
    EXPECT_TRUE(positions_of_pitch_class(Tuning{}, 4, 12).empty());
}

}  // namespace
}  // namespace tarvel::fret
