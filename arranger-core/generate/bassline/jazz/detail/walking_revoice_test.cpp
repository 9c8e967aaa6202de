/*
 * Checks revoice_walking_line in three ways: short lines with known results, inputs that must
 * fail, and hashed random lines tested against the rules. The short cases depend on the exact cost
 * weights and on ties going to the lower pitch, so retuning a weight can change them; the random
 * test holds for other weights too.
 */
#include "arranger-core/generate/bassline/jazz/detail/walking_revoice.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "arranger-core/generate/shared/unit_hash.hpp"

namespace tarvel::arranger {
namespace {

// Sets one bit per pitch class: {0, 4, 7} becomes 1 + 16 + 128 = 145.
constexpr std::uint16_t mask_of(std::initializer_list<int> classes) {
    std::uint16_t mask = 0;
    for (const int c : classes) mask = static_cast<std::uint16_t>(mask | (1u << c));
    return mask;
}

constexpr std::uint16_t c_major = mask_of({0, 4, 7});
constexpr std::uint16_t c_only = mask_of({0});

// The three parallel lists of the call. They are kept separate so that a failure case can make
// their lengths differ.
struct Line {
    std::vector<std::uint8_t> pitches;
    std::vector<std::uint16_t> masks;
    std::vector<std::uint8_t> approach;
};

// For 36, 48 on C only, both 36, 36 and 48, 48 cost 24 + 5 = 29, and the lower one wins. In the
// approach case 40 can't step into 43: 41 costs 26 + 20 + 8 = 54 and 42 costs 28 + 24 + 4 = 56, so
// 41 is chosen.
TEST(RevoiceWalkingLine, ChoosesTheSmoothestLineInsideTheChords) {
    struct Case {
        const char* name;
        Line line;
        std::uint8_t lowest;
        std::uint8_t highest;
        std::vector<std::uint8_t> result;
    };
    // clang-format off
    const Case cases[] = {
        {"a smooth chord-tone line stays", {{36, 40, 43}, {c_major, c_major, c_major}, {0, 0, 0}}, 28, 55,
         {36, 40, 43}},
        {"a leap beyond seven semitones folds into the octave (first candidate on a tie)",
         {{36, 48}, {c_only, c_only}, {0, 0}}, 28, 55, {36, 36}},
        {"an approach note moves by a step into the next note",
         {{36, 40, 43}, {c_major, c_major, c_major}, {0, 1, 0}}, 28, 55, {36, 41, 43}},
        {"a last note keeps its pitch classes even when flagged",
         {{36, 40}, {c_only, c_only}, {0, 1}}, 28, 55, {36, 36}},
        {"pitches move into the register", {{24, 60}, {c_only, c_only}, {0, 0}}, 30, 50, {36, 36}},
        {"an empty line", {{}, {}, {}}, 28, 55, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto result = revoice_walking_line(c.line.pitches, c.line.masks, c.line.approach, c.lowest, c.highest);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(*result, c.result) << c.name;
    }
}

// Several cases sit just past a limit: 28 to 65 is 37 semitones wide, and 36 to 44 is a leap of 8.
// The last case shows that the range is checked before an empty line is accepted.
TEST(RevoiceWalkingLine, EveryFailureIsNoBassPosition) {
    struct Case {
        const char* name;
        Line line;
        std::uint8_t lowest;
        std::uint8_t highest;
    };
    const Case cases[] = {
        {"mask 0", {{36}, {0}, {0}}, 28, 55},
        {"mask above 4095", {{36}, {4096}, {0}}, 28, 55},
        {"pitch above 127", {{128}, {c_only}, {0}}, 28, 55},
        {"range wider than 36", {{36}, {c_only}, {0}}, 28, 65},
        {"lowest above highest", {{36}, {c_only}, {0}}, 40, 39},
        {"highest above 127", {{100}, {c_only}, {0}}, 100, 128},
        {"lists of unequal length", {{36, 40}, {c_only}, {0, 0}}, 28, 55},
        {"no allowed class in range", {{36, 42}, {c_only, mask_of({6})}, {0, 0}}, 36, 40},
        {"classes too far apart to connect", {{36, 44}, {c_only, mask_of({8})}, {0, 0}}, 36, 44},
        {"an approach with nowhere to step", {{36, 36}, {c_only, c_only}, {1, 0}}, 36, 36},
        {"invalid input fails even when empty", {{}, {}, {}}, 50, 40},
    };
    for (const Case& c : cases) {
        const auto result = revoice_walking_line(c.line.pitches, c.line.masks, c.line.approach, c.lowest, c.highest);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(to_string(result.error()), "no bass position found") << c.name;
    }
}

TEST(RevoiceWalkingLine, ResolvesEveryApproachByAStepAndKeepsTheRules) {
    constexpr std::uint16_t chords[] = {mask_of({0, 4, 7}), mask_of({2, 5, 9, 0}), mask_of({7, 11, 2, 5}),
                                        mask_of({9, 0, 4})};
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        Line line;
        for (std::uint64_t i = 0; i < 64; ++i) {
            // Pitches start anywhere from 28 to 55 and ignore the chord, so the call has real work
            // to do.
            line.pitches.push_back(static_cast<std::uint8_t>(28 + unit_hash_index(seed, i, draw_tag("PTCH"), 28)));
            line.masks.push_back(chords[(i / 4) % std::size(chords)]);
            // Each chord lasts four notes and the fourth is flagged. Note 63 is therefore flagged
            // too, with nothing after it to approach.
            line.approach.push_back(i % 4 == 3 ? 1 : 0);
        }
        const auto result = revoice_walking_line(line.pitches, line.masks, line.approach, 28, 55);
        ASSERT_TRUE(result.has_value()) << seed;
        ASSERT_EQ(result->size(), line.pitches.size());
        for (std::size_t i = 0; i < result->size(); ++i) {
            const int pitch = (*result)[i];
            EXPECT_GE(pitch, 28);
            EXPECT_LE(pitch, 55);
            // The final note must keep to its mask although it is flagged.
            if (line.approach[i] == 0 || i + 1 == result->size()) {
                EXPECT_TRUE((line.masks[i] >> (pitch % 12) & 1) != 0) << seed << " note " << i;
            }
            if (i == 0) continue;
            const int leap = std::abs(pitch - (*result)[i - 1]);
            EXPECT_LE(leap, 7) << seed << " note " << i;
            if (line.approach[i - 1] != 0) {
                EXPECT_TRUE(leap == 1 || leap == 2) << seed << " note " << i;
            }
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
