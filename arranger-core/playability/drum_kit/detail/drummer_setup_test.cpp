/*
 * Pins the default drummer's limits and travel matrix to literal values, then checks the distance
 * rule behind that matrix on the standard layout, at the 16-bit limit and one index past the kit.
 */
#include "arranger-core/playability/drum_kit/drummer_setup.hpp"

#include <gtest/gtest.h>

#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

TEST(DrummerSetup, DefaultsMatchTheDeclaredDrummer) {
    // Rows and columns: HiHat, Snare, HighTom, MidTom, LowTom, Ride, Crash.
    const TravelMatrix travel = {{
        {0, 24, 12, 24, 48, 48, 48},
        {24, 0, 12, 24, 24, 48, 48},
        {12, 12, 0, 12, 36, 36, 36},
        {24, 24, 12, 0, 24, 24, 24},
        {48, 24, 36, 24, 0, 24, 48},
        {48, 48, 36, 24, 24, 0, 24},
        {48, 48, 36, 24, 48, 24, 0},
    }};
    const DrummerSetup setup = default_drummer_setup();
    EXPECT_EQ(setup.travel_ms, travel);
    EXPECT_EQ(setup.work_budget, 4'000'000u);
    EXPECT_EQ(setup.hand_recovery_ms, 55);
    EXPECT_EQ(setup.foot_recovery_ms, 70);
    EXPECT_EQ(setup.pedal_switch_ms, 35);
    EXPECT_EQ(setup.hihat_lead_ms, 20);
    EXPECT_EQ(setup.hihat_hold_ms, 20);
    EXPECT_EQ(setup.choke_hold_ms, 50);
    EXPECT_EQ(setup.ghost_velocity_ceiling, 64);
    EXPECT_FALSE(setup.double_pedal);
    EXPECT_FALSE(setup.hihat_without_pedal);
}

TEST(DrummerSetup, TravelIsTwelveMillisecondsPerLayoutUnit) {
    // Ride stands at (3, 2) and HiHat at (0, 1), so the distance is 3 + 1 = 4 units and the cost 4
    // * 12 = 48 ms.
    EXPECT_EQ(drum_travel_cost(default_kit_layout, 5, 0), 48);
    EXPECT_EQ(drum_travel_row(default_kit_layout, 6), (std::array<std::uint16_t, 7>{48, 48, 36, 24, 48, 24, 0}));
    // These corners are 131070 units apart, or 1572840 ms, so the result must saturate at 0xFFFF
    // instead of wrapping.
    const KitLayout far_apart = {{{-32768, -32768}, {32767, 32767}, {}, {}, {}, {}, {}}};
    EXPECT_EQ(drum_travel_cost(far_apart, 0, 1), 0xFFFF);
    EXPECT_THROW((void)drum_travel_cost(default_kit_layout, 7, 0), base::InvariantFailure);
    EXPECT_THROW((void)drum_travel_row(default_kit_layout, 7), base::InvariantFailure);
}

}  // namespace
}  // namespace tarvel::arranger
