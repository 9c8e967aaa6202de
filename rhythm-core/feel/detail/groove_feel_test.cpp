/*
 * Checks the swing mapping in its three forms: whole ticks under a meter, ticks inside a bare
 * unit, and fractional beats in both directions. Tables pair literal inputs with the expected
 * result or error, and rows that break two rules at once fix the order in which the checks run.
 * Sweeps over many positions cover the meters that leave ticks unchanged and the round trip from
 * straight to swung and back. No state passes between tests.
 */
#include "rhythm-core/feel/groove_feel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvel::rhythm {
namespace {

constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();
// NaN compares false with every bound, so a range test made only of < and > would let it through.
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

constexpr GrooveFeel straight{GrooveKind::Straight, 1.0f};
// The stored 1 is not the ratio in force: Triplet swings at 2 whatever the field holds.
constexpr GrooveFeel triplet{GrooveKind::Triplet, 1.0f};
constexpr GrooveFeel swing(float ratio) { return {GrooveKind::Swing, ratio}; }

// With ratio r and unit u, an offset in the first half goes to 2 × offset × r / (1 + r), and one
// in the second half to (2 × offset − u + u × r) / (1 + r). For a triplet in a 960-tick beat, 480
// becomes 960 × 2 / 3 = 640 and 720 becomes (1440 − 960 + 1920) / 3 = 800. The meter sets u: 1920
// ticks in 2/2, so 960 is an offbeat there, and 480 in 5/8.
TEST(SwingTick, MovesOffbeatsInsideEachDenominatorBeat) {
    struct Case {
        const char* name;
        GrooveFeel feel;
        std::uint64_t tick;
        std::uint64_t ticks_per_quarter;
        Meter meter;
        std::uint64_t expected;
    };
    // The last row starts at a multiple of 960 whose beat ends beyond 64 bits. Its offset is 0, so
    // it must come back unchanged and not fail over an end that cannot be held.
    const Case cases[] = {
        {"triplet downbeat", triplet, 0, 960, {4, 4}, 0},
        {"triplet offbeat eighth", triplet, 480, 960, {4, 4}, 640},
        {"triplet last sixteenth", triplet, 720, 960, {4, 4}, 800},
        {"triplet next beat", triplet, 960, 960, {4, 4}, 960},
        {"triplet offbeat of beat two", triplet, 1440, 960, {4, 4}, 1600},
        {"triplet in 3/4", triplet, 2 * 960 + 480, 960, {3, 4}, 2 * 960 + 640},
        {"ratio 3 offbeat", swing(3.0f), 480, 960, {4, 4}, 720},
        {"ratio 1 is straight", swing(1.0f), 480, 960, {4, 4}, 480},
        {"cut time swings quarters", triplet, 960, 960, {2, 2}, 1280},
        {"5/8 swings inside eighths", triplet, 240, 960, {5, 8}, 320},
        {"5/8 second unit", triplet, 480 + 240, 960, {5, 8}, 480 + 320},
        {"5/8 unit boundary", triplet, 480, 960, {5, 8}, 480},
        {"6/8 is compound", triplet, 240, 960, {6, 8}, 240},
        {"12/8 is compound", swing(3.0f), 1000, 960, {12, 8}, 1000},
        {"6/16 is compound", triplet, 100, 960, {6, 16}, 100},
        {"3/8 is compound", triplet, 240, 960, {3, 8}, 240},
        {"2/8 is simple", triplet, 240, 960, {2, 8}, 320},
        {"unit boundary near the top", triplet, u64_max - 255, 960, {4, 4}, u64_max - 255},
    };
    for (const auto& c : cases) {
        // Comparing the returned object with a plain number is true only if it holds a value, so
        // an error fails here too.
        EXPECT_EQ(swing_tick(c.feel, c.tick, c.ticks_per_quarter, c.meter), c.expected) << c.name;
    }
}

// A step of 7 shares no factor with 960, so the ticks fall at many different offsets in the beat,
// not just on regular subdivisions.
TEST(SwingTick, StraightAndCompoundLeaveEveryTickUnchanged) {
    for (std::uint64_t tick = 0; tick < 4000; tick += 7) {
        EXPECT_EQ(swing_tick(straight, tick, 960, {4, 4}), tick) << tick;
        EXPECT_EQ(swing_tick(triplet, tick, 960, {6, 8}), tick) << tick;
        EXPECT_EQ(swing_tick(swing(2.5f), tick, 960, {12, 8}), tick) << tick;
    }
}

// The order is ratio, meter, then tick resolution. TickResolution covers a resolution of 0, a beat
// that is not whole (1 × 4 / 32), a beat too large for 64 bits and a result too large: in the last
// row, 255 ticks into the beat move to 340, which carries the sum past the largest value. A
// compound meter still has its resolution checked.
TEST(SwingTick, ReportsTheFirstFailingCheck) {
    struct Case {
        const char* name;
        GrooveFeel feel;
        std::uint64_t tick;
        std::uint64_t ticks_per_quarter;
        Meter meter;
        GrooveError expected;
    };
    const Case cases[] = {
        {"ratio below 1 before the meter", swing(0.99f), 0, 960, {4, 3}, GrooveError::SwingRatio},
        {"NaN ratio before the meter", swing(nan), 0, 960, {4, 3}, GrooveError::SwingRatio},
        {"ratio above 3", swing(3.0001f), 0, 960, {4, 4}, GrooveError::SwingRatio},
        {"infinite ratio", swing(std::numeric_limits<float>::infinity()), 0, 960, {4, 4}, GrooveError::SwingRatio},
        {"denominator 3", straight, 0, 960, {4, 3}, GrooveError::Meter},
        {"denominator 64", triplet, 0, 960, {4, 64}, GrooveError::Meter},
        {"denominator 0", triplet, 0, 960, {4, 0}, GrooveError::Meter},
        {"numerator 0", triplet, 0, 960, {0, 4}, GrooveError::Meter},
        {"numerator 33", triplet, 0, 960, {33, 4}, GrooveError::Meter},
        {"meter before resolution", triplet, 0, 0, {4, 3}, GrooveError::Meter},
        {"resolution 0", triplet, 0, 0, {4, 4}, GrooveError::TickResolution},
        {"resolution 0 in a compound meter", triplet, 0, 0, {6, 8}, GrooveError::TickResolution},
        {"unit not exact", triplet, 0, 1, {4, 32}, GrooveError::TickResolution},
        {"unit beyond 64 bits", triplet, 0, u64_max / 2, {4, 1}, GrooveError::TickResolution},
        {"swung tick beyond 64 bits", triplet, u64_max, 960, {4, 4}, GrooveError::TickResolution},
    };
    for (const auto& c : cases) {
        const auto result = swing_tick(c.feel, c.tick, c.ticks_per_quarter, c.meter);
        // Stops before error() is read from a result that holds a value, which would be undefined.
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.expected) << c.name;
    }
}

// The ratio is validated by kind: NaN and 7 would be refused for Swing, yet the results here are
// the ordinary 640 and 480.
TEST(SwingTick, IgnoresTheRatioOfKindsThatDoNotUseIt) {
    EXPECT_EQ(swing_tick({GrooveKind::Triplet, nan}, 480, 960, {4, 4}), 640u);
    EXPECT_EQ(swing_tick({GrooveKind::Straight, 7.0f}, 480, 960, {4, 4}), 480u);
}

// Units of 2^40 ticks make a tiny ratio error visible: near ratio 1.5, one millionth more moves
// the offbeat by about 2^40 × 0.16 / 10^6, or 176 thousand ticks. The last row differs from
// swing_tick: a result beyond 64 bits is held at the largest value here, but is a TickResolution
// error there.
TEST(SwingOffsetInUnit, RoundsExactlyAndKeepsWholeUnits) {
    struct Case {
        const char* name;
        GrooveFeel feel;
        std::uint64_t offset;
        std::uint64_t unit;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"ratio 3 offbeat", swing(3.0f), 480, 960, 720},
        {"ratio 3 second unit", swing(3.0f), 960 + 480, 960, 960 + 720},
        // 480 × 2 × 1.5 / 2.5 = 576 exactly; 240 in the long note is 288
        {"ratio 1.5 offbeat", swing(1.5f), 480, 960, 576},
        {"ratio 1.5 long note", swing(1.5f), 240, 960, 288},
        // short note: (2 × 720 − 960) + 960 × 1.5, over 2.5 = 768
        {"ratio 1.5 short note", swing(1.5f), 720, 960, 768},
        // 2 × 2 × 2 / 3 = 2.67 rounds up to 3, where truncation would give 2
        {"triplet rounds to nearest", triplet, 2, 10, 3},
        // the long note of ratio 3 would reach 2 = the unit: held at unit − 1
        {"capped below the next unit", swing(3.0f), 1, 2, 1},
        {"unit of one tick", triplet, 12345, 1, 12345},
        // The ratio × 10^6 is rounded once, from its exact double product: 0x1.800008p+0 × 10^6 =
        // 1500000.4768... is 1500000 millionths (a 32-bit product, 1500000.5, would give 1500001).
        {"ratio 0x1.800008p+0 is 1500000 millionths", swing(0x1.800008p+0f), 1ull << 39, 1ull << 40, 659706976666},
        // 1.0000005f × 10^6 = 1000000.4768... is 1000000 millionths: straight, the offset stays.
        {"ratio 1.0000005 is 1000000 millionths", swing(1.0000005f), 1ull << 39, 1ull << 40, 1ull << 39},
        // 193/128 × 10^6 = 1507812.5 exactly: the half rounds away from zero, to 1507813.
        {"an exact half rounds up", swing(1.5078125f), 1ull << 39, 1ull << 40, 661077172027},
        // 2^62 − 1 ticks into a unit of 3 × 2^62 swings past the largest value
        {"saturates at the top", triplet, u64_max, 3ull << 62, u64_max},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(swing_offset_in_unit(c.feel, c.offset, c.unit), c.expected) << c.name;
    }
}

// The first call breaks both rules and must report the ratio; the second needs a valid feel to
// reach the zero unit.
TEST(SwingOffsetInUnit, RejectsBadRatioThenZeroUnit) {
    EXPECT_EQ(swing_offset_in_unit(swing(nan), 0, 0).error(), GrooveError::SwingRatio);
    EXPECT_EQ(swing_offset_in_unit(triplet, 10, 0).error(), GrooveError::TickResolution);
}

// Positions count quarter notes, so the unit is 4 / denominator: 2.0 in 2/2, where 1.0 goes to
// 4/3, and 0.5 in 5/8, where 0.25 goes to 1/3. A negative position belongs to the beat that starts
// below it: −0.5 is halfway through the beat at −1, so it goes to −1 + 2/3, not to −2/3.
TEST(SwingBeatPosition, MapsBetweenStraightAndSwungTime) {
    struct Case {
        const char* name;
        GrooveFeel feel;
        double position;
        Meter meter;
        SwingDirection direction;
        double expected;
    };
    constexpr auto forward = SwingDirection::StraightToSwung;
    constexpr auto back = SwingDirection::SwungToStraight;
    const Case cases[] = {
        {"triplet offbeat", triplet, 0.5, {4, 4}, forward, 2.0 / 3.0},
        {"triplet second offbeat", triplet, 1.5, {4, 4}, forward, 1.0 + 2.0 / 3.0},
        {"triplet back to straight", triplet, 2.0 / 3.0, {4, 4}, back, 0.5},
        {"short note", triplet, 0.75, {4, 4}, forward, 5.0 / 6.0},
        {"beat unchanged", triplet, 3.0, {4, 4}, forward, 3.0},
        {"next bar", triplet, 4.5, {4, 4}, forward, 4.0 + 2.0 / 3.0},
        {"before zero", triplet, -0.5, {4, 4}, forward, -1.0 + 2.0 / 3.0},
        {"ratio 3 offbeat", swing(3.0f), 0.5, {4, 4}, forward, 0.75},
        {"ratio 3 back", swing(3.0f), 0.75, {4, 4}, back, 0.5},
        {"straight", straight, 1.3, {4, 4}, forward, 1.3},
        {"cut time swings halves", triplet, 1.0, {2, 2}, forward, 4.0 / 3.0},
        {"5/8 swings eighths", triplet, 0.25, {5, 8}, forward, 1.0 / 3.0},
        {"6/8 unchanged", triplet, 0.25, {6, 8}, forward, 0.25},
        {"12/8 unchanged back", swing(2.5f), 1.1, {12, 8}, back, 1.1},
    };
    for (const auto& c : cases) {
        const auto result = swing_beat_position(c.feel, c.position, c.meter, c.direction);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_NEAR(*result, c.expected, 1e-12) << c.name;
    }
}

TEST(SwingBeatPosition, SwungToStraightUndoesStraightToSwung) {
    const GrooveFeel feels[] = {triplet, swing(1.5f), swing(3.0f)};
    const Meter meters[] = {{4, 4}, {3, 4}, {2, 2}, {5, 8}};
    for (const auto& feel : feels) {
        for (const auto meter : meters) {
            // Steps of 1/16 are exact in binary, so the loop counter gathers no rounding error.
            for (double position = -3.0; position < 9.0; position += 0.0625) {
                const auto swung = swing_beat_position(feel, position, meter, SwingDirection::StraightToSwung);
                ASSERT_TRUE(swung.has_value());
                const auto back = swing_beat_position(feel, *swung, meter, SwingDirection::SwungToStraight);
                ASSERT_TRUE(back.has_value());
                // Two mappings each round, so the error allowed is wider than for a single one.
                EXPECT_NEAR(*back, position, 1e-9) << position;
            }
        }
    }
}

// The order is ratio, meter, position. A NaN position is refused even in 6/8, where a finite one
// would come back unchanged.
TEST(SwingBeatPosition, ReportsTheFirstFailingCheck) {
    struct Case {
        const char* name;
        GrooveFeel feel;
        double position;
        Meter meter;
        GrooveError expected;
    };
    const Case cases[] = {
        {"ratio before everything", swing(nan), std::nan(""), {4, 3}, GrooveError::SwingRatio},
        {"meter before position", triplet, std::nan(""), {4, 3}, GrooveError::Meter},
        {"NaN position", triplet, std::nan(""), {4, 4}, GrooveError::BeatPosition},
        {"infinite position", triplet, std::numeric_limits<double>::infinity(), {4, 4}, GrooveError::BeatPosition},
        {"NaN position in a compound meter", triplet, std::nan(""), {6, 8}, GrooveError::BeatPosition},
    };
    for (const auto& c : cases) {
        const auto result = swing_beat_position(c.feel, c.position, c.meter, SwingDirection::StraightToSwung);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.expected) << c.name;
    }
}

TEST(GrooveError, RendersFixedTexts) {
    struct Case {
        GrooveError error;
        const char* text;
    };
    const Case cases[] = {
        {GrooveError::SwingRatio, "swing ratio must be finite and in 1..=3"},
        {GrooveError::TickResolution,
         "tick resolution must be nonzero, represent the meter exactly, and fit mapped positions "
         "in u64"},
        {GrooveError::BeatPosition, "beat position must be finite"},
        {GrooveError::Meter, "meter must have 1..=32 units and a supported power-of-two denominator"},
    };
    // Both functions are held to one literal, so they cannot drift apart.
    for (const auto& c : cases) {
        EXPECT_EQ(to_string(c.error), c.text);
        EXPECT_EQ(format_groove_error(c.error), c.text);
    }
}

}  // namespace
}  // namespace tarvel::rhythm
