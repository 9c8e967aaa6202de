/*
 * Runs one table of doubles, from the edges of 0..1 out to the infinities and NaN, through
 * in_unit_range and clamp_unit, so that the test and the clamp are judged on the same inputs.
 */
#include "base-core/unit_range.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvel::base {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(UnitRange, TestAndClamp) {
    struct Case {
        const char* name;
        double value;
        bool inside;
        double clamped;
    };
    const Case cases[] = {
        {"zero", 0.0, true, 0.0},
        {"negative zero", -0.0, true, 0.0},
        {"one", 1.0, true, 1.0},
        {"a level inside", 0.85, true, 0.85},
        {"the smallest positive", std::numeric_limits<double>::denorm_min(), true,
         std::numeric_limits<double>::denorm_min()},
        {"just over one", std::nextafter(1.0, 2.0), false, 1.0},
        {"a float just over one", std::nextafter(1.0f, 2.0f), false, 1.0},
        {"just under zero", -std::numeric_limits<double>::denorm_min(), false, 0.0},
        {"a host's overshoot", 1.25, false, 1.0},
        {"negative", -0.5, false, 0.0},
        {"infinite", inf, false, 1.0},
        {"negative infinity", -inf, false, 0.0},
        {"not a number", nan, false, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(in_unit_range(c.value), c.inside) << c.name;
        EXPECT_EQ(clamp_unit(c.value), c.clamped) << c.name;
        // EXPECT_EQ cannot catch a wrong sign, since -0.0 == 0.0. The clamp passes because
        // std::max(0.0, value) returns its first argument unless that is less than the second, so
        // -0.0 and NaN both come out as +0.0.
        EXPECT_FALSE(std::signbit(clamp_unit(c.value))) << c.name << ": a gain of -0 would write negative zero samples";
    }
}

}  // namespace
}  // namespace tarvel::base
