/*
 * Pins the order, count and field values of the candidates that bass_fingering_candidates builds
 * for two tunings. The tests address entries by index, so a change in loop order fails them even
 * if the set of fingerings stays the same. Each expected count adds up the hands that reach each
 * position and doubles the sum for the two strokes.
 */
#include "arranger-core/playability/fretboard/fingering_candidates.hpp"

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

FretboardPolicy policy_with(std::uint8_t hand_width, PluckingMode mode) {
    return FretboardPolicy{.attack_ms = 60,
                           .repeat_ms = 90,
                           .crossing_ms = 20,
                           .shift_ms_per_fret = 30,
                           .hand_width = hand_width,
                           .max_leap = 12,
                           .mode = mode,
                           .free_register = 0};
}

TEST(FingeringCandidates, OrderIsPositionThenHandThenStroke) {
    const auto candidates =
        bass_fingering_candidates(policy_with(4, PluckingMode::Fingerstyle), fret::bass_tuning(0), 4);
    // E: string 1 open (12 hands), fret 12 (hands 9..12), string 2 fret 7 (4..7), string 3 fret 2
    // (1..2), string 4 fret 9 (6..9); two strokes each.
    ASSERT_EQ(candidates.size(), 2u * (12 + 4 + 4 + 2 + 4));
    EXPECT_EQ(candidates[0], (FingeringCandidate{0, 0, 0, 28, 1, 0, 1}));
    EXPECT_EQ(candidates[1], (FingeringCandidate{0, 0, 1, 28, 1, 0, 1}));
    EXPECT_EQ(candidates[2], (FingeringCandidate{0, 255, 0, 28, 1, 0, 2}));  // open: finger wraps
    // The open string fills indexes 0 to 23, twelve hands times two strokes, so fret 12 starts at
    // 24 with its lowest reaching hand, 9.
    EXPECT_EQ(candidates[24], (FingeringCandidate{1, 4, 0, 40, 1, 12, 9}));
    EXPECT_EQ(candidates[31], (FingeringCandidate{1, 1, 1, 40, 1, 12, 12}));
    // Fret 12 takes four hands times two strokes, eight entries, so string 2 starts at 24 + 8 =
    // 32.
    EXPECT_EQ(candidates[32], (FingeringCandidate{1, 4, 0, 40, 2, 7, 4}));
    EXPECT_EQ(candidates.back(), (FingeringCandidate{1, 1, 1, 52, 4, 9, 9}));
}

TEST(FingeringCandidates, HandWidthAndModeShapeTheList) {
    const auto narrow = bass_fingering_candidates(policy_with(1, PluckingMode::AlternatePick), fret::bass_tuning(0), 7);
    // G: string 1 fret 3, string 2 fret 10, string 3 fret 5, string 4 open and fret 12.
    ASSERT_EQ(narrow.size(), 2u * (1 + 1 + 1 + 12 + 1));
    EXPECT_EQ(narrow[0], (FingeringCandidate{1, 1, 2, 31, 1, 3, 3}));
    EXPECT_EQ(narrow[1], (FingeringCandidate{1, 1, 3, 31, 1, 3, 3}));
    for (const FingeringCandidate& c : narrow) {
        EXPECT_TRUE(c.stroke == 2 || c.stroke == 3);
        // With width 1 the hand must stand on the fret itself, which makes the finger 1. Open
        // notes are exempt because their finger value wraps.
        if (c.fretted) {
            EXPECT_EQ(c.finger, 1);
        }
    }
}

TEST(FingeringCandidates, OnlyTheBassRangeSounds) {
    // The five-string tuning's low B (23) lies below the range and is left out.
    const auto candidates =
        bass_fingering_candidates(policy_with(4, PluckingMode::Fingerstyle), fret::bass_tuning(1), 11);
    for (const FingeringCandidate& c : candidates) {
        EXPECT_GE(c.midi, 28);
        EXPECT_LE(c.midi, 55);
    }
    EXPECT_NE(candidates.front().midi, 23);
}

}  // namespace
}  // namespace tarvel::arranger
