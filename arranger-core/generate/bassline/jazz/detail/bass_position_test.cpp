/*
 * Pins down which fingering wins and which requests fail, with tables of cases run against a
 * four-string bass. Each case starts from a fresh default profile and changes only the flags or
 * limit it needs, so no setting leaks into the next. Expected positions come from a small helper
 * that computes the pitch from string and fret, independently of the code under test. The cost
 * cases fix the weights that the root cases then rely on.
 */
#include "arranger-core/generate/bassline/jazz/detail/bass_position.hpp"

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

// Standard four-string bass (E1 = 28 A1 = 33 D2 = 38 G2 = 43), frets to 12, both flags set.
BassProfile standard_bass() { return BassProfile{}; }

// Strings count from 1 at the low E, matching the number the cost multiplies, so `string` must be
// 1 to 4. at(2, 5) is 33 + 5 = 38.
fret::FretPosition at(int string, int fret) {
    const int open[] = {28, 33, 38, 43};
    const int midi = open[string - 1] + fret;
    return {fret::note_from_midi(static_cast<std::uint16_t>(midi)), static_cast<std::uint8_t>(string),
            static_cast<std::uint8_t>(fret)};
}

TEST(FretPositionCost, WeighsPitchFretStringAndOpenString) {
    struct Case {
        const char* name;
        fret::FretPosition position;
        BassCostMode mode;
        int reference;
        std::uint8_t open_strings;
        std::uint8_t low_string_cost;
        float cost;
    };
    // The reference of 99 in the height case would change the cost if FromLowest read it. Below
    // the reference, at(1, 5) is pitch 33, 7 away from 40, which shows that distance is taken
    // without sign.
    const Case cases[] = {
        {"open low E, both flags", at(1, 0), BassCostMode::FromLowest, 0, 1, 1, 0.08f - 0.35f},
        {"open low E, open strings not preferred", at(1, 0), BassCostMode::FromLowest, 0, 0, 1, 0.08f},
        {"open string bonus is 0.35", at(1, 0), BassCostMode::FromLowest, 0, 1, 0, -0.35f},
        {"height above the low E", at(2, 5), BassCostMode::FromLowest, 99, 1, 1, 10.0f + 0.6f + 0.16f},
        {"distance below the reference", at(1, 5), BassCostMode::FromReference, 40, 1, 1, 7.0f + 0.6f + 0.08f},
        {"distance above the reference", at(4, 2), BassCostMode::FromReference, 40, 1, 1, 5.0f + 0.24f + 0.32f},
        {"string number ignored without the flag", at(4, 2), BassCostMode::FromReference, 45, 1, 0, 0.24f},
    };
    for (const Case& c : cases) {
        BassProfile profile = standard_bass();
        profile.open_strings = c.open_strings;
        profile.low_string_cost = c.low_string_cost;
        // The expected sums may round differently from the function's own order of additions, so
        // the match is near-equal, not exact.
        EXPECT_FLOAT_EQ(fret_position_cost(c.position, c.mode, c.reference, profile), c.cost) << c.name;
    }
}

TEST(BassPositionOfPitch, TakesLowestFretThenLowestString) {
    struct Case {
        const char* name;
        int pitch;
        std::uint8_t open_strings;
        std::uint8_t fret_limit;
        std::optional<fret::FretPosition> position;
    };
    // Pitch 55 is fret 12 of the G string, the last one allowed, and 56 would need fret 13. Pitch
    // 45 needs at least fret 2, so a limit of 1 leaves it nowhere to go.
    const Case cases[] = {
        {"open A beats fret 5 of the E string", 33, 1, 12, at(2, 0)},
        {"no open strings: fret 5 of the E string", 33, 0, 12, at(1, 5)},
        {"A2 lies lowest on the G string", 45, 1, 12, at(4, 2)},
        {"low E only as an open string", 28, 0, 12, std::nullopt},
        {"below the tuning", 27, 1, 12, std::nullopt},
        {"top of the neck", 55, 1, 12, at(4, 12)},
        {"above the fret limit", 56, 1, 12, std::nullopt},
        {"fret limit cuts the position", 45, 1, 1, std::nullopt},
        {"negative pitch", -1, 1, 12, std::nullopt},
    };
    for (const Case& c : cases) {
        BassProfile profile = standard_bass();
        profile.open_strings = c.open_strings;
        profile.fret_limit = c.fret_limit;
        EXPECT_EQ(bass_position_of_pitch(c.pitch, profile), c.position) << c.name;
    }
}

TEST(BassRootPosition, TakesTheCheapestPositionOfTheClass) {
    struct Case {
        const char* name;
        std::uint8_t pitch_class;
        std::uint8_t open_strings;
        BassCostMode mode;
        int reference;
        fret::FretPosition position;
    };
    // Near 45, string 4 at fret 2 costs 0.24 + 0.32 = 0.56, against 0.84 + 0.24 = 1.08 for the
    // same pitch on string 3 at fret 7. Open A costs 12 + 0.16 - 0.35 = 11.81 there, so the
    // open-string bonus does not outweigh an octave.
    const Case cases[] = {
        {"lowest A is the open string", 9, 1, BassCostMode::FromLowest, 0, at(2, 0)},
        {"without open strings the low A on the E string", 9, 0, BassCostMode::FromLowest, 0, at(1, 5)},
        {"near A2 the G string is cheapest", 9, 1, BassCostMode::FromReference, 45, at(4, 2)},
        {"near G2 the open G string", 7, 1, BassCostMode::FromReference, 43, at(4, 0)},
        {"near C2 on the A string", 0, 1, BassCostMode::FromReference, 36, at(2, 3)},
    };
    for (const Case& c : cases) {
        BassProfile profile = standard_bass();
        profile.open_strings = c.open_strings;
        const auto position = bass_root_position(c.pitch_class, profile, c.mode, c.reference);
        ASSERT_TRUE(position.has_value()) << c.name;
        EXPECT_EQ(*position, c.position) << c.name;
    }
}

TEST(BassRootPosition, FailsWhenTheClassHasNoPosition) {
    BassProfile no_frets = standard_bass();
    no_frets.fret_limit = 0;
    no_frets.open_strings = 0;
    struct Case {
        const char* name;
        std::uint8_t pitch_class;
        BassProfile profile;
    };
    // With a fret limit of 0 only the open classes E, A, D and G remain. Class 12 must fail, not
    // wrap round to C.
    const Case cases[] = {
        {"no usable string at all", 4, no_frets},
        {"C is not an open string", 0,
         [] {
             BassProfile p{};
             p.fret_limit = 0;
             return p;
         }()},
        {"not a pitch class", 12, standard_bass()},
    };
    for (const Case& c : cases) {
        const auto position = bass_root_position(c.pitch_class, c.profile, BassCostMode::FromLowest, 28);
        ASSERT_FALSE(position.has_value()) << c.name;
        EXPECT_EQ(to_string(position.error()), "no bass position found") << c.name;
    }
}

TEST(WalkingCandidateInReach, NeedsRangeReachAndPosition) {
    struct Case {
        const char* name;
        int candidate;
        int reference;
        bool in_reach;
    };
    // Each rejected candidate is playable and breaks just one bound: 29 is a semitone from its
    // reference but under 30, while 44 is in range but 8 away from 36.
    const Case cases[] = {
        {"seven semitones up", 43, 36, true},   {"eight semitones up", 44, 36, false},
        {"seven semitones down", 30, 37, true}, {"eight semitones down", 30, 38, false},
        {"below the lowest", 29, 30, false},    {"above the highest", 51, 46, false},
        {"at the highest", 50, 46, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walking_candidate_in_reach(c.candidate, 30, 50, c.reference, standard_bass()), c.in_reach) << c.name;
    }
    // Pitch 28 passes both bounds here, so only the missing fingering can reject it.
    BassProfile closed = standard_bass();
    closed.open_strings = 0;
    EXPECT_FALSE(walking_candidate_in_reach(28, 28, 50, 30, closed)) << "open low E not allowed";
}

}  // namespace
}  // namespace tarvel::arranger
