#include "arranger-core/keys/harmony/keyboard_harmony.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::chord_song;

struct ShapeCase {
    std::string_view symbol;
    std::vector<KeyboardGrip> shapes;
};

TEST(VoiceKeyboardChord, BuildsCloseShapesFromTheLowKeysInOrder) {
    const ShapeCase cases[] = {
        {"C", {{55, 60, 64}, {60, 64, 67}, {64, 67, 72}, {67, 72, 76}}},
        {"C5", {{55, 60}, {60, 67}, {67, 72}}},
        // Root, third and seventh come first; the fifth is the fourth pitch class.
        {"G7", {{55, 59, 62, 65}, {59, 62, 65, 67}, {62, 65, 67, 71}, {65, 67, 71, 74}, {67, 71, 74, 77}}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.symbol);
        const auto shapes = voice_keyboard_chord(c.symbol);
        ASSERT_TRUE(shapes.has_value());
        EXPECT_EQ(*shapes, c.shapes);
    }
    std::vector<KeyboardGrip> single;
    add_close_keyboard_shapes({7}, single);
    EXPECT_EQ(single, (std::vector<KeyboardGrip>{{55, 67}, {67, 79}}));  // doubled at the octave
}

TEST(VoiceKeyboardChord, ExtendedChordsKeepFourPitchClassesWithoutTheFifth) {
    const auto shapes = voice_keyboard_chord("C13");
    ASSERT_TRUE(shapes.has_value());
    for (const KeyboardGrip& grip : *shapes) {
        for (std::uint8_t key : grip) EXPECT_NE(key % 12, 7) << "the fifth of C13 is left out";
        EXPECT_EQ(grip.size(), 4u);
    }
}

// A search standing in for the hand-voicing search, for symbols the chord table cannot read.
std::expected<std::vector<voicing::HandVoicing>, voicing::HandVoicingError> fixed_search(
    std::string_view, const voicing::KeyboardHandRanges& ranges) {
    EXPECT_FALSE(ranges.left_fifth);
    EXPECT_FALSE(ranges.left_doubling);
    EXPECT_TRUE(ranges.close_right_gaps);
    voicing::HandVoicing d_minor;
    d_minor.left_hand = {fret::note_from_midi(38)};
    d_minor.right_hand = {fret::note_from_midi(62), fret::note_from_midi(65), fret::note_from_midi(69)};
    voicing::HandVoicing single_a;
    single_a.left_hand = {fret::note_from_midi(45)};
    single_a.right_hand = {fret::note_from_midi(57)};
    return std::vector{d_minor, single_a};
}

std::expected<std::vector<voicing::HandVoicing>, voicing::HandVoicingError> failing_search(
    std::string_view, const voicing::KeyboardHandRanges&) {
    return std::unexpected(voicing::HandVoicingError{});
}

TEST(VoiceKeyboardChord, FallsBackOnTheHandVoicingsOfAnUnreadSymbol) {
    const auto shapes = voice_keyboard_chord("Hx", fixed_search);
    ASSERT_TRUE(shapes.has_value());
    // D F A from 57, 62 and 65, then A alone doubled; an equal shape is not added twice.
    EXPECT_EQ(*shapes, (std::vector<KeyboardGrip>{{57, 62, 65}, {62, 65, 69}, {65, 69, 74}, {57, 69}}));
    EXPECT_EQ(voice_keyboard_chord("Hx", failing_search).error(), "Cannot voice Hx on the keyboard.");
    EXPECT_EQ(voice_keyboard_chord("Hx").error(), "Cannot voice Hx on the keyboard.");
    // A readable symbol never asks the search.
    EXPECT_TRUE(voice_keyboard_chord("C", failing_search).has_value());
}

TEST(VoiceKeyboardChord, VoicesASpellingOnlyTheFastParserReadsThroughTheSearch) {
    // "Cma7" has no row of its own in the quality table; the hand-voicing search reads it, and its
    // voicings sound C, E, G and B: the shapes of Cmaj7.
    ASSERT_FALSE(harmony::parse_chord_quality("Cma7").has_value());
    const auto shapes = voice_keyboard_chord("Cma7");
    ASSERT_TRUE(shapes.has_value());
    EXPECT_EQ(*shapes, (std::vector<KeyboardGrip>{
                           {55, 59, 60, 64}, {59, 60, 64, 67}, {60, 64, 67, 71}, {64, 67, 71, 72}, {67, 71, 72, 76}}));
    EXPECT_EQ(*shapes, *voice_keyboard_chord("Cmaj7"));
}

TEST(KeyboardGripCost, PrefersOpenShapesAroundTheMiddle) {
    EXPECT_EQ(keyboard_grip_cost({}), 0u);
    EXPECT_EQ(keyboard_grip_cost({60, 64, 67}), 1u + 2u);        // span 7: no narrow cost
    EXPECT_EQ(keyboard_grip_cost({55, 60}), 0u + 6u + 3u);       // span 5: 3 x 0
    EXPECT_EQ(keyboard_grip_cost({60, 62}), 3u * 3u + 4u + 2u);  // span 2
}

sequencer::ChordEvent no_chord(std::uint64_t start, std::uint64_t length, std::string symbol = "n.c.") {
    sequencer::ChordEvent chord;
    chord.id = "rest";
    chord.symbol = std::move(symbol);
    chord.kind = sequencer::ChordKind::FreeLabel;
    chord.start_tick = start;
    chord.length_ticks = length;
    return chord;
}

TEST(VoiceSectionHarmony, ChoosesTheCheapestPathFirstMinimumWinning) {
    auto song = chord_song(4 * 3840, {{"C", 0, 3840}, {"G7", 3840, 3840}, {"C", 3 * 3840, 3840}});
    song.chords.insert(song.chords.begin() + 2, no_chord(2 * 3840, 3840));
    const auto chords = voice_section_harmony(song);
    ASSERT_TRUE(chords.has_value());
    ASSERT_EQ(chords->size(), 4u);
    // C alone: 55-60-64 costs 12 + 2 + 3 = 17 and 60-64-67 costs 3: the middle shape wins.
    EXPECT_EQ((*chords)[0].grip, (KeyboardGrip{60, 64, 67}));
    EXPECT_EQ((*chords)[1].grip, (KeyboardGrip{59, 62, 65, 67}));
    // The rest: an empty grip; the next chord is chosen by its own cost alone.
    EXPECT_TRUE((*chords)[2].grip.empty());
    EXPECT_EQ((*chords)[2].end_tick, 3 * 3840u);
    EXPECT_EQ((*chords)[3].grip, (KeyboardGrip{60, 64, 67}));
    EXPECT_EQ((*chords)[3].symbol, "C");
}

TEST(VoiceSectionHarmony, EqualTotalsKeepTheFirstCandidate) {
    // Out of a rest every candidate moves for free, so the first of the cheapest own costs wins.
    auto song = chord_song(2 * 3840, {{"E5", 3840, 3840}});
    song.chords.insert(song.chords.begin(), no_chord(0, 3840, "N.C."));
    const auto chords = voice_section_harmony(song);
    ASSERT_TRUE(chords.has_value());
    const auto candidates = voice_keyboard_chord("E5");
    std::uint64_t best = UINT64_MAX;
    KeyboardGrip first_best;
    for (const KeyboardGrip& grip : *candidates) {
        if (keyboard_grip_cost(grip) < best) {
            best = keyboard_grip_cost(grip);
            first_best = grip;
        }
    }
    EXPECT_EQ((*chords)[1].grip, first_best);
}

TEST(VoiceSectionHarmony, RefusesTooManyChordsAndUnvoicedSymbols) {
    sequencer::Song song = chord_song(65537, {});
    song.chords.resize(65537, no_chord(0, 1));
    for (std::uint64_t i = 0; i < song.chords.size(); ++i) song.chords[i].start_tick = i;
    EXPECT_EQ(voice_section_harmony(song).error(), "Too many harmonies for the keyboard part.");
    song.chords.resize(65536);
    EXPECT_TRUE(voice_section_harmony(song).has_value());

    sequencer::Song unread = chord_song(3840, {});
    unread.chords.push_back(no_chord(0, 3840, "tacet"));
    EXPECT_EQ(voice_section_harmony(unread).error(), "Cannot voice tacet on the keyboard.");
}

}  // namespace
}  // namespace tarvel::arranger
