/*
 * Checks the drum recovery finder and verifier with small tables of hits whose slots and errors
 * are worked out by hand, then with generated parts. Two helpers reduce a result to a string,
 * either success or the error text, so that cases compare whole messages. Witnesses from the
 * finder go back into the verifier, which must accept them, and altered copies must be refused
 * with the message that fits the alteration.
 */
#include "arranger-core/playability/drum_recovery/drum_recovery_witness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "test-support/composer/drum_parts.hpp"

namespace tarvel::arranger {
namespace {

using drum_testing::dense_drum_groove;
using drum_testing::drum_test_song;
using drum_testing::loud_hit;
using enum DrumKind;
using enum RecoverySlot;

// 55 ms = 106 ticks and 70 ms = 135 ticks at 120 BPM and 960 ticks per quarter.
constexpr std::uint16_t hand_ms = 55;
constexpr std::uint16_t foot_ms = 70;

// The slots are lost in the string, so tests that need them call the finder directly.
std::string find_text(const std::vector<DrumHit>& hits, std::uint16_t hand = hand_ms, std::uint16_t foot = foot_ms,
                      float ceiling = 120, const sequencer::Song& song = drum_test_song()) {
    const auto witness = find_drum_recovery_witness(hand, foot, song, hits, ceiling);
    return witness ? std::string("success") : to_string(witness.error());
}

// Uses hand_ms, foot_ms and a ceiling of 120 throughout, so it suits witnesses found with those
// values; the check with quicker hands calls the verifier itself.
std::string verify_text(const std::vector<DrumHit>& hits, const DrumRecoveryWitness& witness,
                        const sequencer::Song& song = drum_test_song()) {
    const auto verified = verify_drum_recovery_witness(hand_ms, foot_ms, song, hits, 120, witness);
    return verified ? std::string("success") : to_string(verified.error());
}

// In the first case the hit at 0 holds the first hand until 106. The one at 50 therefore takes the
// second hand, and the one at 106 gets the first hand back on the tick it becomes free.
TEST(DrumRecoveryWitness, PrefersTheFirstLimbOfEachFamily) {
    struct Case {
        const char* name;
        std::vector<DrumHit> hits;
        std::vector<RecoverySlot> slots;  // in hit-list order
    };
    // Hits on the same tick are visited by kind, not by list position. That is why the kick takes
    // the first foot although the pedal hi-hat is listed before it, and why the crash gets the
    // first hand ahead of kind 12.
    const Case cases[] = {
        {"a hand alternates only when the stroke comes too soon",
         {loud_hit(Snare, 0), loud_hit(Snare, 50), loud_hit(Snare, 106)},
         {FirstHand, SecondHand, FirstHand}},
        {"kick and pedal hi-hat at once take both feet",
         {loud_hit(PedalHiHat, 0), loud_hit(Kick, 0)},
         {SecondFoot, FirstFoot}},
        {"the families recover independently",
         {loud_hit(Kick, 0), loud_hit(Snare, 0), loud_hit(ClosedHiHat, 0), loud_hit(Kick, 135)},
         {FirstFoot, FirstHand, SecondHand, FirstFoot}},
        {"every non-foot kind is a hand's",
         {loud_hit(static_cast<DrumKind>(12), 0), loud_hit(Crash, 0)},
         {SecondHand, FirstHand}},
        {"no hits, no witness entries", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto witness = find_drum_recovery_witness(hand_ms, foot_ms, drum_test_song(), c.hits, 120);
        ASSERT_TRUE(witness.has_value()) << to_string(witness.error());
        EXPECT_EQ(witness->slots, c.slots);
        EXPECT_EQ(verify_text(c.hits, *witness), "success");
    }
}

// In start order the first list is 0, 50, 100. The first two strokes hold the hands until 106 and
// 156, so the stroke at 100 finds neither free, and it is entry 0 of the list.
TEST(DrumRecoveryWitness, RefusesAPartThatNeedsAThirdLimb) {
    // The list order differs from the visiting order: the message names the list index.
    EXPECT_EQ(find_text({loud_hit(Snare, 100), loud_hit(Snare, 0), loud_hit(Snare, 50)}),
              "invalid generation options: drum recovery needs more than two hands at tick 100 "
              "(event 0)");
    // One tick short: both feet are struck at 0 and free from 135, and the third stroke comes at
    // 134.
    EXPECT_EQ(find_text({loud_hit(Kick, 0), loud_hit(PedalHiHat, 0), loud_hit(Kick, 134)}),
              "invalid generation options: drum recovery needs more than two feet at tick 134 "
              "(event 2)");
    // At a slower ceiling the same strokes fit: 55 ms at 60 BPM are 53 ticks.
    EXPECT_EQ(find_text({loud_hit(Snare, 0), loud_hit(Snare, 50), loud_hit(Snare, 100)}, hand_ms, foot_ms, 60,
                        drum_test_song(4, 60)),
              "success");
}

// Some cases break several inputs at once, and the expected text then pins which check speaks
// first: the song, then the ceiling, then the recovery bounds, then the hits.
TEST(DrumRecoveryWitness, ValidatesItsInputsInOrder) {
    const std::string bounds = "invalid generation options: invalid bounded drum recovery input";
    const std::string outside = "invalid generation options: drum recovery event is outside the actual clock";
    const std::string ceiling =
        "invalid generation options: playability tempo ceiling must cover the song tempo and be "
        "at most 320 BPM";
    const auto song = drum_test_song();
    sequencer::Song broken = song;
    broken.schema = 9;
    // Taking the text from validate_song itself checks that the message is passed through without
    // fixing its wording here.
    const auto broken_error = sequencer::validate_song(broken).error();
    struct Case {
        const char* name;
        std::vector<DrumHit> hits;
        std::uint16_t hand;
        std::uint16_t foot;
        float ceiling;
        sequencer::Song song;
        std::string error;
    };
    // Stands first in the clock cases, so the refusal has to come from the entry after it.
    const DrumHit fine = loud_hit(Snare, 0);
    const Case cases[] = {
        {"an invalid song", {fine}, 0, 0, std::nanf(""), broken, sequencer::to_string(broken_error)},
        {"a ceiling below the tempo", {fine}, 0, foot_ms, 100, song, ceiling},
        {"hand recovery 0", {fine}, 0, foot_ms, 120, song, bounds},
        {"hand recovery 1001", {fine}, 1001, foot_ms, 120, song, bounds},
        {"foot recovery 0", {fine}, hand_ms, 0, 120, song, bounds},
        {"foot recovery 1001", {fine}, hand_ms, 1001, 120, song, bounds},
        {"a hit ending past the song",
         {fine, loud_hit(Kick, song.length_ticks - 5)},
         hand_ms,
         foot_ms,
         120,
         song,
         outside},
        {"a hit starting at the song end",
         {fine, loud_hit(Kick, song.length_ticks)},
         hand_ms,
         foot_ms,
         120,
         song,
         outside},
        {"a hit of zero duration", {fine, loud_hit(Kick, 10, 0)}, hand_ms, foot_ms, 120, song, outside},
        {"an end that overflows",
         {fine, loud_hit(Kick, 10, std::numeric_limits<std::uint64_t>::max())},
         hand_ms,
         foot_ms,
         120,
         song,
         outside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_text(c.hits, c.hand, c.foot, c.ceiling, c.song), c.error);
        // Sized to the hits so that coverage cannot be what fails. The verifier must report the
        // same error as the finder, because both run the preparation before anything else.
        const DrumRecoveryWitness witness{std::vector<RecoverySlot>(c.hits.size(), FirstHand)};
        const auto verified = verify_drum_recovery_witness(c.hand, c.foot, c.song, c.hits, c.ceiling, witness);
        ASSERT_FALSE(verified.has_value());
        EXPECT_EQ(to_string(verified.error()), c.error);
    }
    // Accepted edges together: recoveries of 1 and 1000 ms, and a hit that ends exactly on the
    // song's last tick.
    EXPECT_EQ(find_text({loud_hit(Snare, song.length_ticks - 5, 5)}, 1, 1000), "success");

    // These hits all share tick 0 and would also run out of hands, but the size is checked before
    // the walk, so the bounds text is expected.
    const std::vector<DrumHit> too_many(max_drum_recovery_hits + 1, fine);
    EXPECT_EQ(find_text(too_many), bounds);
}

TEST(DrumRecoveryWitness, VerificationRefusesEveryCorruptedEntry) {
    // Hands 60 ticks apart (recovery 106) and feet 80 apart (recovery 135) alternate within each
    // family, so every entry matters.
    std::vector<DrumHit> hits;
    for (std::uint64_t i = 0; i < 6; ++i) {
        hits.push_back(loud_hit(Snare, 1000 + 60 * i));
        // Switching between the two foot kinds shows that they compete for the same pair of feet.
        hits.push_back(loud_hit(i % 2 == 0 ? Kick : PedalHiHat, 1000 + 80 * i));
    }
    const auto witness = find_drum_recovery_witness(hand_ms, foot_ms, drum_test_song(), hits, 120);
    ASSERT_TRUE(witness.has_value()) << to_string(witness.error());
    ASSERT_EQ(verify_text(hits, *witness), "success");

    const std::string family = "invalid generation options: drum recovery witness uses the wrong limb family";
    const std::string minimum = "invalid generation options: drum recovery witness violates the declared minimum";
    // Moving one stroke to its partner limb puts it 60 or 80 ticks from a neighbour there, below
    // the 106 or 135 required. The other entries stay valid, so the refusal is due to the altered
    // one.
    for (std::size_t i = 0; i < hits.size(); ++i) {
        SCOPED_TRACE(i);
        const RecoverySlot stored = witness->slots[i];
        const bool foot = stored == FirstFoot || stored == SecondFoot;
        const RecoverySlot partner =
            foot ? (stored == FirstFoot ? SecondFoot : FirstFoot) : (stored == FirstHand ? SecondHand : FirstHand);
        // The value 4 names no slot and is one past the end of a table of four, so it must be
        // stopped by the family check, before any lookup.
        for (const auto& [slot, text] :
             {std::pair{partner, minimum}, std::pair{foot ? FirstHand : FirstFoot, family},
              std::pair{foot ? SecondHand : SecondFoot, family}, std::pair{static_cast<RecoverySlot>(4), family}}) {
            DrumRecoveryWitness corrupted = *witness;
            corrupted.slots[i] = slot;
            EXPECT_EQ(verify_text(hits, corrupted), text);
        }
    }

    DrumRecoveryWitness short_one = *witness;
    short_one.slots.pop_back();
    EXPECT_EQ(verify_text(hits, short_one), "invalid generation options: drum recovery witness coverage differs");
    // The extra entry belongs to no hit and the walk would never read it, so the size comparison
    // alone can catch it.
    DrumRecoveryWitness long_one = *witness;
    long_one.slots.push_back(FirstHand);
    EXPECT_EQ(verify_text(hits, long_one), "invalid generation options: drum recovery witness coverage differs");
}

TEST(DrumRecoveryWitness, WhatIsFoundAlwaysVerifies) {
    // The standard fixes this engine's output for a given seed, and plain remainders are used in
    // place of library distributions, so the parts are the same on each run.
    std::mt19937_64 random(0xD2C5);
    const auto song = drum_test_song(8);
    int found = 0;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<DrumHit> hits;
        const std::size_t count = random() % 40;
        for (std::size_t i = 0; i < count; ++i) {
            // Hits end by tick 30049 at the latest. They should fit the song, so that a refusal
            // comes from a lack of limbs and not from the clock check.
            hits.push_back(loud_hit(static_cast<DrumKind>(random() % 10), random() % 30000, 1 + random() % 50));
        }
        SCOPED_TRACE(trial);
        const auto witness = find_drum_recovery_witness(hand_ms, foot_ms, song, hits, 120);
        // Needing a third limb is a legitimate outcome for a random part, so such trials are
        // passed over.
        if (!witness) continue;
        ++found;
        EXPECT_EQ(verify_text(hits, *witness, song), "success");
    }
    EXPECT_GT(found, 100);  // the property was exercised, not skipped
    // The groove's drag ghost follows its backbeat by 60 ticks: playable with 25 ms hands.
    const auto groove = dense_drum_groove(8);
    // At 120 BPM and 960 ticks per quarter 25 ms is 48 ticks, shorter than the 60-tick gap, while
    // the usual 55 ms is 106 ticks and leaves the same groove without a free hand.
    constexpr std::uint16_t quick_hands = 25;
    const auto witness = find_drum_recovery_witness(quick_hands, foot_ms, song, groove, 120);
    ASSERT_TRUE(witness.has_value()) << to_string(witness.error());
    EXPECT_TRUE(verify_drum_recovery_witness(quick_hands, foot_ms, song, groove, 120, *witness));
    EXPECT_FALSE(find_drum_recovery_witness(hand_ms, foot_ms, song, groove, 120).has_value());
}

}  // namespace
}  // namespace tarvel::arranger
