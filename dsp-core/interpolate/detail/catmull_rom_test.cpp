/*
 * Checks the spline inside, at and beyond the ends of short sequences, and the zero returned for
 * unusable input.
 */
#include "dsp-core/interpolate/catmull_rom.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace tarvel::dsp {
namespace {

TEST(CatmullRom, ReadsBetweenAndBeyondTheSamples) {
    constexpr std::array<float, 4> ramp{0.0f, 1.0f, 2.0f, 3.0f};
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double position;
        float expected;
    };
    // At 1.5 all four neighbours lie on the line, so the cubic reduces to it. At -3.2 the floor is
    // -4 and the indices -5 to -2 clamp to the first sample; at 10.7 the indices 9 to 12 clamp to
    // the last.
    constexpr Case cases[] = {
        {"midway on a line", 1.5, 1.5f},
        {"exactly the first sample", 0.0, 0.0f},
        {"before the start repeats the first sample", -3.2, 0.0f},
        {"after the end repeats the last sample", 10.7, 3.0f},
        {"far past the end saturates the index", 1e300, 3.0f},
        {"far before the start saturates the index", -1e300, 0.0f},
        {"not a number", nan, 0.0f},
        {"infinite", inf, 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(catmull_rom_at(ramp, c.position), c.expected) << c.name;
    EXPECT_EQ(catmull_rom_at({}, 1.0), 0.0f) << "empty sequence";
}

TEST(CatmullRom, PassesThroughEverySampleOfACurve) {
    // Whole positions leave t at 0, so the end samples match too, although their outer neighbours
    // are repeats.
    constexpr std::array<float, 5> curve{0.3f, -0.8f, 0.5f, 0.9f, -0.1f};
    for (std::size_t i = 0; i < curve.size(); ++i)
        EXPECT_FLOAT_EQ(catmull_rom_at(curve, static_cast<double>(i)), curve[i]) << i;
}

}  // namespace
}  // namespace tarvel::dsp
