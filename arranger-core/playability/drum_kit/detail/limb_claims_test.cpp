/*
 * Checks the path from a hit to its hi-hat duty, its claim slots and the comparison of two claim
 * sets, with exact tick values. The fixtures convert the default setup at 120 BPM and 960 ticks
 * per quarter, where 1 ms is 1.92 ticks and fractions round up. Expected values therefore change
 * with either the default limits or the rounding. The last test also fixes the work count, which
 * depends on the order in which slots are compared.
 */
#include "arranger-core/playability/drum_kit/limb_claims.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "test-support/composer/drum_parts.hpp"

namespace tarvel::arranger {
namespace {

using drum_testing::loud_hit;
using enum DrumKind;

// Hits placed just below this tick make the hold additions overflow.
constexpr std::uint64_t far_end = std::numeric_limits<std::uint64_t>::max();

// Default setup at 120 BPM and 960 ticks per quarter: lead and hold 39 ticks, choke hold 96.
DrumKitRules rules_for(bool hihat_without_pedal) {
    DrummerSetup setup = default_drummer_setup();
    setup.hihat_without_pedal = hihat_without_pedal;
    return drum_kit_rules(setup, 120.0f, 960);
}

std::expected<HiHatDuty, std::string> with_text(const std::expected<HiHatDuty, DrumKitError>& duty) {
    // Replaces the error with its display text, so one table can compare duties and messages
    // alike, including the event number in them.
    if (!duty) return std::unexpected(to_string(duty.error()));
    return *duty;
}

TEST(LimbClaims, DerivesWhatEachHitDemandsOfTheHiHat) {
    struct Case {
        const char* name;
        DrumHit hit;
        bool hihat_without_pedal;
        std::expected<HiHatDuty, std::string> duty;
    };
    DrumHit choked_crash = loud_hit(Crash, 1000);
    choked_crash.articulation = drum_articulation::choke;
    DrumHit choked_tom = loud_hit(LowTom, 1000);
    choked_tom.articulation = drum_articulation::choke;
    const Case cases[] = {
        {"a snare makes no demand", loud_hit(Snare, 1000), false, HiHatDuty{HiHatDuty::None{}}},
        {"a choked crash makes no demand", choked_crash, false, HiHatDuty{HiHatDuty::None{}}},
        {"a closed stroke holds the pedal around the strike", loud_hit(ClosedHiHat, 1000), false,
         HiHatDuty{HiHatDuty::ClosedStrike{961, 1000, 1039}}},
        {"the lead stops at tick 0", loud_hit(ClosedHiHat, 10), false, HiHatDuty{HiHatDuty::ClosedStrike{0, 10, 49}}},
        {"a long open stroke keeps the hi-hat open for its duration", loud_hit(OpenHiHat, 1000, 300), false,
         HiHatDuty{HiHatDuty::Open{961, 1300}}},
        {"a pedal chick", loud_hit(PedalHiHat, 1000), false, HiHatDuty{HiHatDuty::PedalChick{961, 1000, 1039}}},
        {"a closed stroke without pedal is fixed", loud_hit(ClosedHiHat, 1000), true,
         HiHatDuty{HiHatDuty::FixedClosed{}}},
        {"an open stroke without pedal", loud_hit(OpenHiHat, 1000), true,
         std::unexpected("event 5 needs hi-hat hardware/state not declared by this setup")},
        {"a pedal chick without pedal", loud_hit(PedalHiHat, 1000), true,
         std::unexpected("event 5 needs hi-hat hardware/state not declared by this setup")},
        {"a choke off the cymbals", choked_tom, false,
         std::unexpected("event 5 uses an unsupported physical choke gesture")},
        {"a hold past the tick range", loud_hit(ClosedHiHat, far_end - 10), false,
         std::unexpected("invalid drum timeline: hi-hat interval overflow")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index 5 serves no purpose but to appear in the messages as "event 5".
        const auto duty = hihat_duty_for_hit(c.hit, 5, rules_for(c.hihat_without_pedal));
        EXPECT_EQ(with_text(duty), c.duty);
    }
}

TEST(LimbClaims, BuildsTheFourSlotsOfACandidate) {
    const DrumKitRules rules = rules_for(false);
    const DrumHit hat = loud_hit(ClosedHiHat, 1000);
    const auto closed = limb_claims(hat, *hihat_duty_for_hit(hat, 0, rules), Limb::LeftHand, rules);
    ASSERT_TRUE(closed.has_value());
    // The fields read piece, start, end, track, stroke, state. Track 0 is the left hand, 2 the
    // left foot holding the pedal from 961, and 4 the hi-hat state, which is closed only from the
    // strike at 1000.
    EXPECT_EQ(*closed, (ClaimSet{LimbClaim{0, 1000, 1000, 0, true, claim_state::closed},
                                 LimbClaim{0, 961, 1039, 2, false, claim_state::closed},
                                 LimbClaim{0, 1000, 1039, 4, false, claim_state::closed}, LimbClaim{}}));

    const DrumHit chick = loud_hit(PedalHiHat, 1000);
    const auto pedal = limb_claims(chick, *hihat_duty_for_hit(chick, 0, rules), Limb::LeftFoot, rules);
    ASSERT_TRUE(pedal.has_value());
    // The foot's own stroke lasts until 1039, and the state changes from open to closed at tick
    // 1000 without a gap or an overlap.
    EXPECT_EQ(*pedal, (ClaimSet{LimbClaim{0, 1000, 1039, 2, true, claim_state::closed},
                                LimbClaim{0, 961, 1000, 4, false, claim_state::open},
                                LimbClaim{0, 1000, 1039, 4, false, claim_state::closed}, LimbClaim{}}));

    const DrumHit kick = loud_hit(Kick, 1000);
    // A default HiHatDuty holds None. The left foot is accepted although these rules have no
    // double pedal, because limb_claims leaves the choice of limb to its caller.
    const auto foot = limb_claims(kick, HiHatDuty{}, Limb::LeftFoot, rules);
    ASSERT_TRUE(foot.has_value());
    EXPECT_EQ((*foot)[0], (LimbClaim{1, 1000, 1000, 2, true, claim_state::closed}));

    DrumHit ride = loud_hit(Ride, 1000);
    ride.articulation = drum_articulation::choke;
    const auto choke = limb_claims(ride, HiHatDuty{}, Limb::RightHand, rules);
    ASSERT_TRUE(choke.has_value());
    // 50 ms is exactly 96 ticks, so the choking hand stays on the cymbal from 1000 to 1096.
    EXPECT_EQ((*choke)[0], (LimbClaim{5, 1000, 1096, 1, true, claim_state::closed}));
    // Only 10 ticks remain before the maximum, fewer than the 96 the choke must hold.
    ride.start = far_end - 10;
    const auto overflow = limb_claims(ride, HiHatDuty{}, Limb::RightHand, rules);
    ASSERT_FALSE(overflow.has_value());
    EXPECT_EQ(to_string(overflow.error()), "invalid drum timeline: choke interval overflow");
}

TEST(LimbClaims, CountsOneStepPerPairOfOccupiedSlots) {
    const DrumKitRules rules = rules_for(false);
    const auto claims_of = [&](const DrumHit& hit, Limb limb) {
        // Both results are dereferenced unchecked, so this helper suits only hits that are known
        // to succeed.
        return *limb_claims(hit, *hihat_duty_for_hit(hit, 0, rules), limb, rules);
    };
    const ClaimSet hat_a = claims_of(loud_hit(ClosedHiHat, 1000), Limb::RightHand);
    const ClaimSet hat_b = claims_of(loud_hit(ClosedHiHat, 1240), Limb::RightHand);
    const ClaimSet snare = claims_of(loud_hit(Snare, 1050), Limb::RightHand);

    WorkCounter work{0, 100};
    // The strokes are 240 ticks apart and need 106, the two foot holds share one pedal, and both
    // states are closed, so nothing stops the loop before all 3 * 3 pairs are counted.
    EXPECT_EQ(claims_compatible(hat_a, hat_b, rules, work), true);
    EXPECT_EQ(work.used, 9u);  // three occupied slots each

    // The very first pair (both right-hand strokes, 50 ticks apart) conflicts and ends the test.
    work.used = 0;
    // The move from hi-hat to snare takes 47 ticks and would fit into 50; the conflict comes from
    // recovery plus travel, which needs 152.
    EXPECT_EQ(claims_compatible(snare, hat_a, rules, work), false);
    EXPECT_EQ(work.used, 1u);

    // One step short of the nine required. The refused step is still counted, so used ends at 9,
    // above the limit of 8.
    work = WorkCounter{0, 8};
    const auto exhausted = claims_compatible(hat_a, hat_b, rules, work);
    ASSERT_FALSE(exhausted.has_value());
    EXPECT_EQ(exhausted.error().kind, DrumKitError::Kind::WorkBudgetExceeded);
    EXPECT_EQ(work.used, 9u);
}

}  // namespace
}  // namespace tarvel::arranger
