/*
 * Takes and releases reservations on a fresh budget and reads the totals directly. The cases cover
 * a normal round trip, a double release and an overflowing take, and the last two also check that
 * a failure leaves both totals untouched.
 */
#include "dsp-core/memory/resources.hpp"

#include <gtest/gtest.h>

#include "base-core/invariant.hpp"

namespace tarvel::dsp {
namespace {

TEST(SynthesisReservation, ReleaseGivesBackExactlyWhatWasTaken) {
    auto budget = std::make_shared<SynthesisBudget>();
    // Neither function reads the limits; they are set only to show that they survive a release.
    budget->byte_limit = 1000;
    budget->count_limit = 7;
    const SynthesisReservation first{budget, 300, 1};
    const SynthesisReservation second{budget, 200, 2};
    ASSERT_TRUE(take_synthesis_reservation(first));
    ASSERT_TRUE(take_synthesis_reservation(second));
    release_synthesis_reservation(first);
    EXPECT_EQ(budget->reserved_bytes, 200u);
    EXPECT_EQ(budget->reserved_count, 2u);
    release_synthesis_reservation(second);
    EXPECT_EQ(budget->reserved_bytes, 0u);
    EXPECT_EQ(budget->reserved_count, 0u);
    EXPECT_EQ(budget->byte_limit, 1000u) << "a release leaves the limits alone";
    EXPECT_EQ(budget->count_limit, 7u);
}

TEST(SynthesisReservation, ASecondReleaseStopsTheProgramAndStoresNothing) {
    auto budget = std::make_shared<SynthesisBudget>();
    // A count of 0 lets the two subtractions differ: on the second release the bytes would fall
    // below zero, while the count, 1 - 0, is still valid.
    const SynthesisReservation bytes_only{budget, 64, 0};
    ASSERT_TRUE(take_synthesis_reservation(bytes_only));
    ASSERT_TRUE(take_synthesis_reservation({budget, 0, 1}));
    release_synthesis_reservation(bytes_only);
    // The failure arrives as an exception, so the budget can be inspected afterwards.
    try {
        release_synthesis_reservation(bytes_only);
        FAIL() << "released twice";
    } catch (const base::InvariantFailure& failure) {
        EXPECT_STREQ(failure.what(), "each synthesis reservation is released exactly once");
    }
    EXPECT_EQ(budget->reserved_bytes, 0u);
    EXPECT_EQ(budget->reserved_count, 1u) << "neither total is stored when one would go below zero";
}

TEST(SynthesisReservation, ATotalThatWouldOverflowIsRefused) {
    auto budget = std::make_shared<SynthesisBudget>();
    // This is the largest 64-bit value, so one more byte overflows, although the count alone would
    // fit.
    ASSERT_TRUE(take_synthesis_reservation({budget, ~std::uint64_t{0}, 1}));
    EXPECT_FALSE(take_synthesis_reservation({budget, 1, 1}));
    EXPECT_EQ(budget->reserved_count, 1u);
}

}  // namespace
}  // namespace tarvel::dsp
