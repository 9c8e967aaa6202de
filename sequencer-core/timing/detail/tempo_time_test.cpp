/*
 * Checks the time conversions against hand-worked values, including halves, zero, negative, NaN
 * and huge inputs. Results are compared exactly, floats included, so a changed operation order or
 * precision can make a test fail.
 */
#include "sequencer-core/timing/tempo_time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvel::sequencer {
namespace {

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

TEST(TempoTime, MillisecondsBecomeTicksRoundedEachWay) {
    struct Case {
        const char* name;
        double ms;
        float tempo;
        std::uint16_t ticks_per_quarter;
        std::uint64_t ceil;
        std::uint64_t nearest;
        std::uint64_t floor;
    };
    // Expected values are listed as ceil, nearest, floor. The first row is 30 × 120 × 960 / 60000
    // = 57.6, hence 58, 58, 57. The huge input stays finite in double, about 3e306 before the
    // division, so it tests saturation of a finite value rather than of infinity.
    const Case cases[] = {
        {"57.6 ticks", 30.0, 120.0f, 960, 58, 58, 57},
        {"15.36 ticks", 8.0, 120.0f, 960, 16, 15, 15},
        {"an exact tick count stays", 500.0, 120.0f, 960, 960, 960, 960},
        // 11.71875 x 288 x 240 / 60000 is 13.5 exactly in this order: the half rounds up.
        {"an exact half", 11.71875, 288.0f, 240, 14, 14, 13},
        {"zero", 0.0, 320.0f, 9600, 0, 0, 0},
        {"negative gives zero", -5.0, 120.0f, 960, 0, 0, 0},
        {"not a number gives zero", std::nan(""), 120.0f, 960, 0, 0, 0},
        {"too large saturates", 1e300, 320.0f, 9600, u64_max, u64_max, u64_max},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ms_to_ticks_ceil(c.ms, c.tempo, c.ticks_per_quarter), c.ceil) << c.name;
        EXPECT_EQ(ms_to_ticks_nearest(c.ms, c.tempo, c.ticks_per_quarter), c.nearest) << c.name;
        EXPECT_EQ(ms_to_ticks_floor(c.ms, c.tempo, c.ticks_per_quarter), c.floor) << c.name;
    }
}

TEST(TempoTime, SecondsBecomeTheNearestTick) {
    struct Case {
        const char* name;
        double seconds;
        float tempo;
        std::uint16_t ticks_per_quarter;
        std::uint64_t ticks;
    };
    // One beat at 120 BPM lasts 0.5 s: 960 × 120 × 0.5 / 60 = 960 ticks.
    const Case cases[] = {
        {"one beat", 0.5, 120.0f, 960, 960},
        // 960 x 120 x 0.028 / 60 = 53.76
        {"the touch window", 0.028, 120.0f, 960, 54},
        {"a half rounds away from zero", 0.0125, 120.0f, 24, 1},
        {"below zero gives zero", -1.0, 120.0f, 960, 0},
        {"not a number gives zero", std::nan(""), 120.0f, 960, 0},
        {"too large saturates", 1e300, 320.0f, 9600, u64_max},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seconds_to_ticks_nearest(c.seconds, c.tempo, c.ticks_per_quarter), c.ticks) << c.name;
    }
}

TEST(TempoTime, TicksBecomeSecondsInSinglePrecision) {
    // 960 / 960 × 60 / 120 is exactly 0.5, with no rounding at any step.
    EXPECT_EQ(ticks_to_seconds(960, 120.0f, 960), 0.5f);
    EXPECT_EQ(ticks_to_seconds(0, 90.0f, 480), 0.0f);
    // tick / tpq first, then × 60 / tempo, each step rounded to float.
    EXPECT_EQ(ticks_to_seconds(1000, 97.0f, 960), static_cast<float>(1000) / 960.0f * 60.0f / 97.0f);
}

}  // namespace
}  // namespace tarvel::sequencer
