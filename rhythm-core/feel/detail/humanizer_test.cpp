/*
 * Holds the humaniser to exact numbers in three ways: golden values, a second implementation of
 * the draw compared over several seeds and many positions, and limits the results must keep. The
 * golden rows fix the output itself, the comparison covers far more inputs, and the limit tests
 * check range, sign and clamping without knowing the noise. Validation and the error texts are
 * tested on their own. make turns settings expected to be valid into a humaniser and reports a
 * failure if they are refused.
 */
#include "rhythm-core/feel/humanizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvel::rhythm {
namespace {

constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// A second, deliberately different spelling of the draw: the mixer as a table of steps, the rotate
// and the rounding by hand, the scale by ldexp. It guards the bit-exact formula against "harmless"
// rewrites of the production code.
namespace reference {

// The shifts add up to 64, so the 23 bits pushed out at the top return at the bottom.
std::uint64_t rotate_left_23(std::uint64_t x) { return (x << 23) | (x >> 41); }

std::uint64_t mix(std::uint64_t z) {
    struct Step {
        int shift;
        std::uint64_t multiplier;
    };
    // The multiplications wrap at 64 bits. The xor-shift by 31 that ends standard SplitMix64 is
    // absent, as it is in the production draw.
    constexpr Step steps[] = {{30, 0xbf58476d1ce4e5b9ull}, {27, 0x94d049bb133111ebull}};
    for (const auto& step : steps) {
        z = z ^ (z >> step.shift);
        z = z * step.multiplier;
    }
    return z;
}

double unit(std::uint64_t z) {
    // z >> 11 keeps the top 53 bits and z >> 42 folds the top 22 onto the low end. The result
    // stays below 2^53, so it converts to double exactly and scales to a value from 0 up to but
    // not including 1.
    const std::uint64_t bits = (z >> 11) ^ (z >> 42);
    return std::ldexp(static_cast<double>(bits), -53);
}

double noise(std::uint64_t seed, std::uint64_t position, std::uint64_t salt) {
    const std::uint64_t base = seed ^ (position * 0x9e3779b97f4a7c15ull);
    const double first = unit(mix(base ^ rotate_left_23(salt)));
    const double second = unit(mix(base ^ rotate_left_23(salt ^ 0x44524157ull)));
    return (first + second) - 1.0;
}

// −2.5 has magnitude 2 and rest 0.5, so it becomes 3 and then −3. There is no saturation, so the
// argument must fit a 64-bit integer, as it does with the ranges used in the comparison test.
std::int64_t round_half_away(double x) {
    const double magnitude = std::floor(std::fabs(x));
    const double rest = std::fabs(x) - magnitude;
    const double rounded = rest >= 0.5 ? magnitude + 1.0 : magnitude;
    return static_cast<std::int64_t>(x < 0 ? -rounded : rounded);
}

std::int64_t timing(std::uint64_t seed, double amount, double range, std::uint64_t position) {
    // The factors keep the production order, since another grouping could round differently in the
    // last bit.
    return round_half_away(noise(seed, position, 0x54494D45ull) * range * amount);
}

int velocity(std::uint64_t seed, double amount, int velocity, int largest, std::uint64_t position, std::uint64_t salt,
             bool fine) {
    // For non-negative numbers, dividing by 8 or 4 equals the production shifts by 3 or 2.
    const int bound = std::min(fine ? velocity / 8 : velocity / 4, largest);
    const auto jitter = round_half_away(noise(seed, position, salt ^ 0x56454C4Full) * bound * amount);
    // A velocity of 0 would come out as 1 here, so callers pass sounding notes only.
    return static_cast<int>(std::min<std::int64_t>(127, std::max<std::int64_t>(1, velocity + jitter)));
}

}  // namespace reference

Humanizer make(std::uint64_t seed, float amount, std::uint64_t resolution, float scale) {
    const auto humanizer = new_humanizer(seed, amount, resolution, scale);
    // ASSERT macros need a function returning void, so a refusal is recorded with ADD_FAILURE and
    // the test goes on with a default humaniser, whose zero amount changes nothing.
    if (!humanizer) ADD_FAILURE() << to_string(humanizer.error());
    return humanizer.value_or(Humanizer{});
}

// 960 × 0.0125 × 2 is 24 ticks. The amount is a float widened to double, so it is compared with
// the widened 0.22f; the double 0.22 is a different number. A scale of 0 is valid.
TEST(NewHumanizer, DerivesTheRangeFromScaleAndResolution) {
    const auto humanizer = new_humanizer(77, 1.0f, 960, 2.0f);
    ASSERT_TRUE(humanizer.has_value());
    EXPECT_EQ(*humanizer, (Humanizer{77, 1.0, 24.0}));
    EXPECT_EQ(make(1, 0.22f, 480, 1.0f).amount, static_cast<double>(0.22f));
    EXPECT_EQ(make(1, 0.5f, 480, 0.0f).range, 0.0);
}

// Rows with several bad arguments fix the order of the checks: amount, scale, then resolution.
TEST(NewHumanizer, NamesTheFirstBadArgument) {
    struct Case {
        const char* name;
        float amount;
        std::uint64_t resolution;
        float scale;
        HumanizerError expected;
    };
    const Case cases[] = {
        {"amount below 0", -0.01f, 960, 1.0f, HumanizerError::Amount},
        {"amount above 1", 1.0001f, 960, 1.0f, HumanizerError::Amount},
        {"NaN amount", nan, 960, 1.0f, HumanizerError::Amount},
        {"infinite amount", inf, 960, 1.0f, HumanizerError::Amount},
        {"amount before scale and resolution", nan, 0, 9.0f, HumanizerError::Amount},
        {"scale 2.5", 0.5f, 960, 2.5f, HumanizerError::Scale},
        {"negative scale", 0.5f, 960, -1.0f, HumanizerError::Scale},
        {"NaN scale", 0.5f, 960, nan, HumanizerError::Scale},
        {"scale before resolution", 0.5f, 0, inf, HumanizerError::Scale},
        {"resolution 0", 0.5f, 0, 1.0f, HumanizerError::Resolution},
    };
    for (const auto& c : cases) {
        const auto humanizer = new_humanizer(0, c.amount, c.resolution, c.scale);
        ASSERT_FALSE(humanizer.has_value()) << c.name;
        EXPECT_EQ(humanizer.error(), c.expected) << c.name;
    }
}

TEST(HumanizerError, RendersTextsNamingTheArgument) {
    EXPECT_EQ(to_string(HumanizerError::Amount), "humanize amount must be finite and in 0..=1");
    EXPECT_EQ(to_string(HumanizerError::Scale), "humanize scale must be finite and in 0..=2");
    EXPECT_EQ(to_string(HumanizerError::Resolution), "humanize resolution must be nonzero");
}

// Values computed outside C++ from the formula with exact rational rounding. A resolution of 2^60
// makes the range about 2.9e16 ticks, so the offset shows the noise to nearly all of its 53 bits.
TEST(HumanizeTimingOffset, MatchesGoldenValues) {
    struct Case {
        std::uint64_t seed;
        float amount;
        std::uint64_t resolution;
        float scale;
        std::uint64_t position;
        std::int64_t expected;
    };
    const Case cases[] = {
        {0x0123456789abcdef, 1.0f, 960, 2.0f, 4321, -4},
        {0xfedcba9876543210, 0.5f, 480, 1.5f, 123456789, 2},
        {42, 1.0f, 1ull << 60, 2.0f, 7, 13338144410017018},
        {42, 1.0f, 1ull << 60, 2.0f, 8, -14812599875073936},
        {0xffffffffffffffff, 1.0f, 1ull << 60, 2.0f, 0xffffffffffffffff, 3618874509539840},
    };
    for (const auto& c : cases) {
        const auto humanizer = make(c.seed, c.amount, c.resolution, c.scale);
        EXPECT_EQ(humanize_timing_offset(humanizer, c.position, TimingJitter::Apply), c.expected)
            << c.seed << " @ " << c.position;
    }
}

// The bounds can be worked out by hand: in the first row min(100 / 4, 10) is 10, so 106 is in
// reach, and in the last 64 / 8 × 0.3 is 2.4, so 65 is. Resolution and scale are the same for all
// rows because the velocity draw does not read the range.
TEST(HumanizeVelocity, MatchesGoldenValues) {
    struct Case {
        std::uint64_t seed;
        float amount;
        std::uint8_t velocity;
        std::uint8_t largest;
        std::uint64_t position;
        std::uint64_t salt;
        VelocityJitter grain;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {0, 1.0f, 100, 10, 0, 0, VelocityJitter::Coarse, 106},
        {0, 1.0f, 100, 30, 5, 0, VelocityJitter::Coarse, 106},
        {0x0123456789abcdef, 1.0f, 100, 30, 5, 0, VelocityJitter::Fine, 94},
        {7, 0.8f, 90, 20, 1920, 3, VelocityJitter::Coarse, 78},
        {99, 1.0f, 127, 31, 11, 0x1234, VelocityJitter::Coarse, 102},
        {99, 0.3f, 64, 127, 2, 0xdead, VelocityJitter::Fine, 65},
    };
    for (const auto& c : cases) {
        const auto humanizer = make(c.seed, c.amount, 960, 1.0f);
        EXPECT_EQ(humanize_velocity(humanizer, c.velocity, c.largest, c.position, c.salt, c.grain), c.expected)
            << c.seed << " @ " << c.position;
    }
}

TEST(Humanizer, AgreesWithTheReferenceDrawEverywhere) {
    const std::uint64_t seeds[] = {0, 1, 0x9e3779b97f4a7c15, 0xffffffffffffffff};
    for (const auto seed : seeds) {
        // The range is about 2.3 × 10^10 ticks, so a small change in the noise shows in the
        // offset. The reference is given the stored amount and range, so the draw, scaling and
        // rounding are compared, not how new_humanizer derives them.
        const auto humanizer = make(seed, 0.73f, 1ull << 40, 1.7f);
        for (std::uint64_t position = 0; position < 20000; position += 97) {
            EXPECT_EQ(humanize_timing_offset(humanizer, position, TimingJitter::Apply),
                      reference::timing(seed, humanizer.amount, humanizer.range, position))
                << seed << " @ " << position;
            // Velocity 120 can move by up to 30 × 0.73, about 22, which is enough to reach the
            // clamp at 127.
            EXPECT_EQ(humanize_velocity(humanizer, 120, 30, position, position >> 3, VelocityJitter::Coarse),
                      reference::velocity(seed, humanizer.amount, 120, 30, position, position >> 3, false))
                << seed << " @ " << position;
            EXPECT_EQ(humanize_velocity(humanizer, 90, 30, position, ~position, VelocityJitter::Fine),
                      reference::velocity(seed, humanizer.amount, 90, 30, position, ~position, true))
                << seed << " @ " << position;
        }
    }
}

// With noise inside ±1 and an amount of 1, the rounded offset cannot pass 24. The two flags
// require movement in both directions; without them a result stuck at 0 would pass.
TEST(HumanizeTimingOffset, StaysWithinTheRangeAndIsRepeatable) {
    const auto humanizer = make(0x5eed, 1.0f, 960, 2.0f);  // range 24 ticks
    bool early = false;
    bool late = false;
    for (std::uint64_t position = 0; position < 100000; position += 13) {
        const auto offset = humanize_timing_offset(humanizer, position, TimingJitter::Apply);
        ASSERT_LE(std::abs(offset), 24) << position;
        EXPECT_EQ(offset, humanize_timing_offset(humanizer, position, TimingJitter::Apply));
        early = early || offset < 0;
        late = late || offset > 0;
    }
    EXPECT_TRUE(early);
    EXPECT_TRUE(late);
}

// Either condition alone must give 0: jitter suppressed at full amount, or jitter applied with no
// amount.
TEST(HumanizeTimingOffset, IsZeroWhenSuppressedOrWithoutAmount) {
    const auto humanizer = make(3, 1.0f, 960, 2.0f);
    const auto silent = make(3, 0.0f, 960, 2.0f);
    for (std::uint64_t position = 0; position < 5000; position += 11) {
        EXPECT_EQ(humanize_timing_offset(humanizer, position, TimingJitter::Suppress), 0);
        EXPECT_EQ(humanize_timing_offset(silent, position, TimingJitter::Apply), 0);
    }
}

TEST(HumanizeTimingOffset, SaturatesInsteadOfWrapping) {
    // A hand-built humaniser far beyond what new_humanizer allows; the cast must still be defined.
    const Humanizer huge{42, 1.0, 1e300};
    // With seed 42, position 7 gives positive noise and position 8 negative, as the golden rows
    // show, so the two calls reach opposite ends.
    EXPECT_EQ(humanize_timing_offset(huge, 7, TimingJitter::Apply), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(humanize_timing_offset(huge, 8, TimingJitter::Apply), std::numeric_limits<std::int64_t>::min());
    const Humanizer not_a_number{42, 1.0, std::nan("")};
    EXPECT_EQ(humanize_timing_offset(not_a_number, 7, TimingJitter::Apply), 0);
}

// bound is worked out in whole numbers: 100 gives 25 or 12, 5 gives 1, and 3 gives 0 and so stays
// put. At 127 upward moves are clamped away, so the widest move there comes from lowering.
TEST(HumanizeVelocity, KeepsJitterWithinItsBoundAndVelocityInMidiRange) {
    struct Case {
        const char* name;
        std::uint8_t velocity;
        std::uint8_t largest;
        VelocityJitter grain;
        int bound;
    };
    const Case cases[] = {
        {"largest limits", 100, 10, VelocityJitter::Coarse, 10},
        {"a quarter of the velocity limits", 100, 40, VelocityJitter::Coarse, 25},
        {"fine takes an eighth", 100, 40, VelocityJitter::Fine, 12},
        {"quiet note", 5, 127, VelocityJitter::Coarse, 1},
        {"too quiet to move", 3, 127, VelocityJitter::Coarse, 0},
        {"loudest note", 127, 127, VelocityJitter::Coarse, 31},
    };
    for (const auto& c : cases) {
        const auto humanizer = make(0xabc, 1.0f, 960, 1.0f);
        // The widest move must reach half the bound, rounded up: 13 of 25 and 1 of 1, while a
        // bound of 0 asks for nothing.
        int widest = 0;
        for (std::uint64_t position = 0; position < 20000; position += 7) {
            const int moved = humanize_velocity(humanizer, c.velocity, c.largest, position, 5, c.grain);
            ASSERT_GE(moved, 1) << c.name;
            ASSERT_LE(moved, 127) << c.name;
            ASSERT_LE(std::abs(moved - c.velocity), c.bound) << c.name << " @ " << position;
            widest = std::max(widest, std::abs(moved - c.velocity));
        }
        // The noise is triangular, so its extremes are rare; it must still use the bound.
        EXPECT_GE(widest, (c.bound + 1) / 2) << c.name;
    }
}

TEST(HumanizeVelocity, LeavesRestsAndZeroAmountAlone) {
    const auto humanizer = make(9, 1.0f, 960, 1.0f);
    const auto silent = make(9, 0.0f, 960, 1.0f);
    for (std::uint64_t position = 0; position < 2000; position += 3) {
        EXPECT_EQ(humanize_velocity(humanizer, 0, 127, position, 1, VelocityJitter::Coarse), 0);
        EXPECT_EQ(humanize_velocity(silent, 100, 127, position, 1, VelocityJitter::Coarse), 100);
    }
    // Out-of-range bytes come back into 1..=127 once any jitter is applied.
    EXPECT_LE(humanize_velocity(humanizer, 255, 0, 1, 1, VelocityJitter::Coarse), 127);
}

}  // namespace
}  // namespace tarvel::rhythm
