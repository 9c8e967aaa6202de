/*
 * Checks the motif choices one by one: seeds under locks, stroke steps, chord tones and swung
 * ticks. Expected values are mostly written out in tables, while the steps are drawn for 300 seeds
 * and 4 groups and collected in sets, which shows both that no step leaves its list and that each
 * listed step can occur.
 */
#include "arranger-core/generate/phrase/motif_selection.hpp"

#include <gtest/gtest.h>

#include <set>

#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

// The four values all differ, so each result shows which pair a seed came from. The last case uses
// 7 and 255 because a lock is any nonzero byte, not just 1.
TEST(ResolveMotifSeed, LocksTakeThePreviousVoice) {
    const MotifSeedPair fresh{11, 22};
    const MotifSeedPair previous{33, 44};
    struct Case {
        const char* name;
        MotifSeedLocks locks;
        MotifSeedPair expected;
    };
    const Case cases[] = {
        {"unlocked", {0, 0}, {11, 22}},
        {"seed lock", {1, 0}, {33, 22}},
        {"second lock", {0, 1}, {11, 44}},
        {"both, any nonzero byte", {7, 255}, {33, 44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolve_motif_seed(fresh, c.locks, previous), c.expected);
    }
    // With nothing locked, a missing previous voice is not an error.
    EXPECT_EQ(resolve_motif_seed(fresh, {0, 0}, std::nullopt), fresh);
}

// Each lock is tried alone, since each has its own check for the previous voice.
TEST(ResolveMotifSeed, ALockWithoutPreviousVoiceFails) {
    for (const MotifSeedLocks locks : {MotifSeedLocks{1, 0}, MotifSeedLocks{0, 1}}) {
        const auto result = resolve_motif_seed({1, 2}, locks, std::nullopt);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(),
                  motif_message_error("captured sampled-seed locks require a verifiable previous voice"));
        // The readable text puts a fixed prefix before the message, so changing either part breaks
        // this expectation.
        EXPECT_EQ(
            to_string(result.error()),
            "locked accompaniment is incompatible: captured sampled-seed locks require a verifiable previous voice");
    }
}

TEST(SelectMotifStep, StaysInItsSetAndAnswersMoveTwoLater) {
    const std::set<std::uint8_t> first{2, 3, 5, 6, 7};
    const std::set<std::uint8_t> later{9, 10, 11, 13, 14};
    std::set<std::uint8_t> reached_first;
    std::set<std::uint8_t> reached_later;
    std::set<std::uint8_t> reached_answers;
    std::uint64_t index_differs = 0;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        for (std::uint64_t group = 0; group < 4; ++group) {
            const std::uint8_t step0 = select_motif_step(seed, group, 0, false);
            const std::uint8_t step1 = select_motif_step(seed, group, 1, false);
            const std::uint8_t step2 = select_motif_step(seed, group, 2, false);
            EXPECT_TRUE(first.contains(step0));
            EXPECT_TRUE(later.contains(step1));
            EXPECT_TRUE(later.contains(step2));
            reached_first.insert(step0);
            reached_later.insert(step1);
            // Both strokes choose from the later list with the same seed and group, so only the
            // index in the tag can set them apart.
            if (step1 != step2) ++index_differs;
            for (const std::uint32_t index : {0u, 1u}) {
                const std::uint8_t plain = select_motif_step(seed, group, index, false);
                const std::uint8_t answer = select_motif_step(seed, group, index, true);
                // Whether an answer moves is itself a draw, so both outcomes are allowed.
                EXPECT_TRUE(answer == plain || answer == std::min(plain + 2, 15)) << int{plain} << " " << int{answer};
                EXPECT_LE(answer, 15);
                reached_answers.insert(answer);
            }
        }
    }
    EXPECT_EQ(reached_first, first);
    EXPECT_EQ(reached_later, later);
    EXPECT_TRUE(reached_answers.contains(15));  // 13 + 2, and 14 + 2 held at 15
    // Unmoved steps keep off the beats and the first sixteenth; answers may land on a beat.
    for (const std::uint8_t never : {0, 1, 4, 8, 12}) {
        EXPECT_FALSE(reached_first.contains(never));
        EXPECT_FALSE(reached_later.contains(never));
        // Answers are barred only from 0 and 1, as the lowest step is 2 and moves only go up. They
        // can reach 4, 8 and 12, for instance from 2, 6 and 10.
        EXPECT_FALSE(reached_answers.contains(never) && never < 2);
    }
    EXPECT_GT(index_differs, 0u);  // the index is part of the tag
}

// The range 28 to 55 holds two or three pitches of each class, so the distance decides. For C near
// 42, both 36 and 48 are 6 away and 36 wins. The fifth of Am is class (9 + 7) % 12 = 4, whose
// highest pitch in range is 52, although the reference is 60.
TEST(ChordToneNear, NearestPitchOfTheChosenTone) {
    struct Case {
        const char* name;
        const char* symbol;
        std::uint8_t reference;
        std::uint64_t k;
        std::uint8_t lowest;
        std::uint8_t highest;
        std::optional<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"root at the reference", "C", 36, 0, 28, 55, 36},
        {"third above", "C", 38, 1, 28, 55, 40},
        {"tie takes the lower", "C", 42, 0, 28, 55, 36},
        {"tone index wraps", "C", 36, 3, 28, 55, 36},
        {"seventh of G7", "G7", 40, 3, 28, 55, 41},
        {"fifth of Am from high up", "Am", 60, 2, 28, 55, 52},
        {"reference below the range", "D", 10, 0, 28, 55, 38},
        {"range without the class", "C", 36, 0, 29, 30, std::nullopt},
        {"unparsable symbol", "Xq", 36, 0, 28, 55, std::nullopt},
        {"no-chord mark", "N.C.", 36, 0, 28, 55, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chord_tone_near(c.symbol, c.reference, c.k, c.lowest, c.highest), c.expected) << c.name;
    }
}

// Default settings carry no feel, so the first tick comes back as it is. Full triplet swing then
// moves the middle of a 960-tick beat to two thirds of it, 640, and leaves the beat itself in
// place.
TEST(SwingSongTick, FollowsTheStyleFeel) {
    const sequencer::Song song = test_songs::make_song(1);
    EngineSettings engine;
    EXPECT_EQ(swing_song_tick(song, engine, 480), 480u);
    engine.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f};
    EXPECT_EQ(swing_song_tick(song, engine, 480), 640u);  // the off-beat eighth moves to the triplet
    EXPECT_EQ(swing_song_tick(song, engine, 960), 960u);
    // A compound meter is never swung.
    const sequencer::Song compound = test_songs::make_song(1, {}, 6, 8);
    EXPECT_EQ(swing_song_tick(compound, engine, 240), 240u);
}

}  // namespace
}  // namespace tarvel::arranger
