/*
 * Exercises both kinds of beat clock through the public functions: conversions in each direction,
 * the definitions that must be refused, and the limits of table size and float range. Tempos and
 * tables are picked so that the expected values are exact, which is why results are compared with
 * EXPECT_EQ and no tolerance. The error cases tell a refused definition, a non-finite input and an
 * unrepresentable result apart, while a clock that bypassed validation has to throw.
 */
#include "rhythm-core/clock/beat_clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base-core/invariant.hpp"

namespace tarvel::rhythm {
namespace {

constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

TEST(UniformBeatClock, ConvertsAtOneTempo) {
    // At 120 beats per minute a beat lasts 0.5 s. The time 1.5 lies 1 s past the offset, so it is
    // beat 2; time 0 lies one beat before the offset, so it is beat −1.
    const auto clock = new_beat_clock(120.0f, 0.5f);
    ASSERT_TRUE(clock.has_value());
    EXPECT_EQ(beat_at_seconds(*clock, 1.5f), 2.0);
    EXPECT_EQ(beat_at_seconds(*clock, 0.5f), 0.0);
    EXPECT_EQ(beat_at_seconds(*clock, 0.0f), -1.0);
    EXPECT_EQ(seconds_at_beat(*clock, 4.0), 2.5f);
    EXPECT_EQ(seconds_at_beat(*clock, -1.0), 0.0f);
}

TEST(UniformBeatClock, RejectsTempoNotAboveZeroAndNonFiniteValues) {
    struct Case {
        const char* name;
        float tempo;
        float offset;
    };
    // Negative zero fails because it compares equal to zero, not above it.
    const Case cases[] = {
        {"tempo 0", 0.0f, 0.0f},           {"tempo -0", -0.0f, 0.0f},     {"negative tempo", -120.0f, 0.0f},
        {"NaN tempo", nan, 0.0f},          {"infinite tempo", inf, 0.0f}, {"NaN offset", 120.0f, nan},
        {"infinite offset", 120.0f, -inf},
    };
    for (const auto& c : cases) {
        const auto clock = new_beat_clock(c.tempo, c.offset);
        ASSERT_FALSE(clock.has_value()) << c.name;
        EXPECT_EQ(clock.error(), BeatClockError::InvalidDefinition) << c.name;
    }
}

TEST(MappedBeatClock, InterpolatesAndExtrapolatesAlongTheEndIntervals) {
    const std::vector<float> times{0.0f, 0.5f, 1.5f};
    const auto clock = new_beat_clock(times);
    ASSERT_TRUE(clock.has_value());

    struct Case {
        float seconds;
        double beat;
    };
    // The intervals last 0.5 s and 1 s. Past the end, 2.0 s gives 1 + (2.0 − 0.5) / 1 = 2.5;
    // before the start, −0.5 s gives −0.5 / 0.5 = −1. The last entry itself, 1.5 s, uses interval
    // 1 and still comes out as beat 2.
    const Case beats[] = {
        {1.0f, 1.5}, {2.0f, 2.5}, {0.5f, 1.0}, {0.25f, 0.5}, {-0.5f, -1.0}, {1.5f, 2.0},
    };
    for (const auto& c : beats) EXPECT_EQ(beat_at_seconds(*clock, c.seconds), c.beat) << c.seconds;

    const Case seconds[] = {
        {2.5f, 3.0}, {1.0f, 1.5}, {0.5f, 1.0}, {-0.5f, -1.0}, {0.25f, 0.5}, {1.5f, 2.0},
    };
    for (const auto& c : seconds) EXPECT_EQ(seconds_at_beat(*clock, c.beat), c.seconds) << c.beat;
}

TEST(MappedBeatClock, RejectsTablesThatCannotDefineBeats) {
    const float huge = std::numeric_limits<float>::max();
    struct Case {
        const char* name;
        std::vector<float> times;
    };
    // The pair from -huge to huge is finite and increasing, so it is the check on the difference
    // that refuses it.
    const Case cases[] = {
        {"empty", {}},
        {"one entry", {0.0f}},
        {"equal neighbours", {0.0f, 0.5f, 0.5f, 1.0f}},
        {"decreasing", {0.0f, 1.0f, 0.5f}},
        {"NaN entry", {0.0f, nan, 1.0f}},
        {"infinite entry", {0.0f, 1.0f, inf}},
        {"difference overflows", {-huge, huge}},
        {"too many entries", std::vector<float>(131073, 0.0f)},
    };
    for (const auto& c : cases) {
        const auto clock = new_beat_clock(c.times);
        ASSERT_FALSE(clock.has_value()) << c.name;
        EXPECT_EQ(clock.error(), BeatClockError::InvalidDefinition) << c.name;
    }
}

TEST(MappedBeatClock, AcceptsTheLargestTable) {
    std::vector<float> times(131072);
    // Multiples of 0.5 this small are exact in a float, so neighbours stay distinct up to the last
    // entry, 65535.5.
    for (std::size_t i = 0; i < times.size(); ++i) times[i] = static_cast<float>(i) * 0.5f;
    const auto clock = new_beat_clock(times);
    ASSERT_TRUE(clock.has_value());
    // Halfway through the last interval, which runs from 65535.0 at beat 131070 to 65535.5.
    EXPECT_EQ(beat_at_seconds(*clock, 65535.25f), 131070.5);
    // One beat past the last entry: 65535 + 0.5 × 2 = 65536.
    EXPECT_EQ(seconds_at_beat(*clock, 131072.0), 65536.0f);
}

TEST(BeatClock, RejectsNonFiniteInputAndResult) {
    const std::vector<float> times{0.0f, 0.5f, 1.5f};
    const auto mapped = new_beat_clock(times);
    const auto uniform = new_beat_clock(120.0f, 0.0f);
    ASSERT_TRUE(mapped.has_value());
    ASSERT_TRUE(uniform.has_value());
    // Both kinds run through the same loop because the input check comes before the dispatch on
    // timing.
    for (const auto* clock : {&*mapped, &*uniform}) {
        EXPECT_EQ(beat_at_seconds(*clock, nan).error(), BeatClockError::NonFiniteInput);
        EXPECT_EQ(beat_at_seconds(*clock, -inf).error(), BeatClockError::NonFiniteInput);
        EXPECT_EQ(seconds_at_beat(*clock, std::nan("")).error(), BeatClockError::NonFiniteInput);
        EXPECT_EQ(seconds_at_beat(*clock, std::numeric_limits<double>::infinity()).error(),
                  BeatClockError::NonFiniteInput);
    }
    // finite in 64 bits, beyond the range of a 32-bit float
    EXPECT_EQ(seconds_at_beat(*uniform, 1e39).error(), BeatClockError::NonFiniteResult);
    // The first interval gives 0.5 × −1e39 = −5e38, beyond the lowest float of about −3.4e38.
    EXPECT_EQ(seconds_at_beat(*mapped, -1e39).error(), BeatClockError::NonFiniteResult);
    // The smallest positive tempo is still a valid definition. One beat then lasts roughly 4e46 s,
    // which a double holds and a float does not.
    const auto slow = new_beat_clock(std::numeric_limits<float>::denorm_min(), 0.0f);
    ASSERT_TRUE(slow.has_value());
    EXPECT_EQ(seconds_at_beat(*slow, 1.0).error(), BeatClockError::NonFiniteResult);
}

TEST(BeatClock, KeepsTheLargestFloatThatStillRoundsDown) {
    // One beat per second from time 0 makes seconds equal the beat, so the values below reach the
    // range check unchanged.
    const std::vector<float> times{0.0f, 1.0f};
    const auto clock = new_beat_clock(times);
    ASSERT_TRUE(clock.has_value());
    const double largest = std::numeric_limits<float>::max();
    EXPECT_EQ(seconds_at_beat(*clock, largest), std::numeric_limits<float>::max());
    EXPECT_EQ(seconds_at_beat(*clock, 0x1.ffffffp+127).error(), BeatClockError::NonFiniteResult);
}

TEST(BeatClock, StopsOnAMappedClockThatSkippedValidation) {
    const std::vector<float> times{0.0f};
    // Aggregate initialisation goes around new_beat_clock, leaving checked_times to stop before
    // times[i + 1] is read past the single entry.
    const BeatClock clock{BeatClock::Mapped{times}};
    EXPECT_THROW((void)beat_at_seconds(clock, 0.0f), base::InvariantFailure);
    EXPECT_THROW((void)seconds_at_beat(clock, 0.0), base::InvariantFailure);
}

TEST(BeatClockError, RendersFixedTexts) {
    EXPECT_EQ(to_string(BeatClockError::InvalidDefinition), "beat clock definition is invalid");
    EXPECT_EQ(to_string(BeatClockError::NonFiniteInput), "beat clock input must be finite");
    EXPECT_EQ(to_string(BeatClockError::NonFiniteResult), "beat clock result is not finite");
}

}  // namespace
}  // namespace tarvel::rhythm
