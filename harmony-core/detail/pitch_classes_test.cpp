/*
 * Checks the pitch classes of chords, numbered 0 to 11 from C. Most chords come from
 * parse_chord_symbol, so parser and voicing are tested together, while hand-built ones with
 * unparseable names reach the fallback to the kind. Lists are compared in order, so a reordered
 * tone fails too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "harmony-core/chord_symbol.hpp"

namespace tarvel::harmony {
namespace {

std::vector<int> as_ints(const std::vector<PitchClass>& values) {
    return std::vector<int>(values.begin(), values.end());
}

TEST(ChordPitchClasses, VoicesTheKindOrTheTableRow) {
    struct Case {
        const char* symbol;
        std::vector<int> pitch_classes;
    };
    const Case cases[] = {
        {"C", {0, 4, 7}},
        {"Am", {9, 0, 4}},
        {"C6", {0, 4, 7, 9}},
        {"C7", {0, 4, 10}},  // seventh kinds leave out the fifth
        {"Cmaj7", {0, 4, 11}},
        {"C7sus4", {0, 5, 10}},
        {"C9", {0, 4, 10, 2}},
        {"C11", {0, 4, 10, 5}},
        {"C13", {0, 4, 10, 9}},     // 21 mod 12
        {"Cdim7", {0, 3, 6, 9}},    // kinds without a listed voicing keep their intervals
        {"C-7", {0, 3, 10}},        // a table-path chord on a canonical row voices as the kind
        {"G7(b9)", {7, 11, 5, 8}},  // the row's voicing 0 4 10 13 from G
        {"C5", {0, 7}},
        {"C6/9", {0, 4, 9, 2}},
        {"C7alt/E", {0, 4, 10, 1, 3}},
        {"Bbmaj9#11", {10, 2, 9, 0, 4}},
    };
    for (const Case& c : cases) {
        const auto chord = parse_chord_symbol(c.symbol);
        ASSERT_TRUE(chord.has_value()) << c.symbol;
        EXPECT_EQ(as_ints(chord_pitch_classes(*chord)), c.pitch_classes) << c.symbol;
    }
}

TEST(ChordPitchClasses, FallsBackToTheKindWhenTheNameDoesNotParse) {
    // The name leads to no table row, so the kind's voicing 0 4 10 applies from root 2: 2, 6 and
    // 12 mod 12 = 0. The chord's own 7 and 13 play no part.
    const Chord dominant{"not a chord", {0, 4, 7, 10, 13}, 2, no_bass, QualityKind::Dominant7};
    EXPECT_EQ(as_ints(chord_pitch_classes(dominant)), (std::vector<int>{2, 6, 0}));
    const Chord major{"", {0, 4, 7, 14}, 0, no_bass, QualityKind::Major};
    EXPECT_EQ(as_ints(chord_pitch_classes(major)), (std::vector<int>{0, 4, 7, 2}));
}

TEST(ChordTones, ListsEveryToneOnce) {
    const auto thirteenth = parse_chord_symbol("C13");
    ASSERT_TRUE(thirteenth.has_value());
    EXPECT_EQ(as_ints(chord_tones_to_pitch_classes(*thirteenth)), (std::vector<int>{0, 4, 7, 10, 2, 5, 9}));
    const auto seventh = parse_chord_symbol("A7/G");
    ASSERT_TRUE(seventh.has_value());
    EXPECT_EQ(as_ints(chord_tones_to_pitch_classes(*seventh)), (std::vector<int>{9, 1, 4, 7}));
}

TEST(PitchClassesFromIntervals, WrapsAndDropsRepeatsInFirstSeenOrder) {
    // From root 11, 12 repeats 11 and 13 repeats the 0 that 1 gave. 21 gives 32 mod 12 = 8, and
    // 255 gives 266 mod 12 = 2, so the sum must not be cut to eight bits first.
    const std::uint8_t intervals[] = {0, 12, 1, 13, 21, 255};
    EXPECT_EQ(as_ints(pitch_classes_from_intervals(11, intervals)), (std::vector<int>{11, 0, 8, 2}));
    EXPECT_TRUE(pitch_classes_from_intervals(0, {}).empty());
}

}  // namespace
}  // namespace tarvel::harmony
