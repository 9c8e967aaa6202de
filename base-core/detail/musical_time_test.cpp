/*
 * Checks the conversions between audio frames, beats, ticks and seconds, along with bar lengths
 * and the range of usable tempi. Most tables compare a function's result with a value worked out
 * by hand from the tempo, sample rate and tick resolution. The later tests pin what happens with
 * zero or non-finite input, and the exact bits that two orders of the same calculation give.
 * Changing the order of operations in a formula can therefore fail here even when the mathematics
 * stays the same.
 */
#include "base-core/musical_time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvel::base {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// bar_ticks accepts this local type, so it is not tied to one meter type of the program. Both
// fields are bytes, which makes 255 the largest numerator a case can hold.
struct Meter {
    std::uint8_t numerator;
    std::uint8_t denominator;
};

TEST(MusicalTime, BarTicksOfMeters) {
    struct Case {
        const char* name;
        Meter meter;
        std::uint64_t ticks_per_quarter;
        std::uint64_t bar;
    };
    // A bar is numerator * 4 * ticks per quarter / denominator, rounded down once at the end. For
    // 7/16 at 30 ticks that is 840 / 16 = 52.5, so 52; dividing before multiplying by 7 would give
    // 49. A zero denominator must give 0 and not reach the division.
    const Case cases[] = {
        {"4/4 is four quarters", {4, 4}, 480, 1920},
        {"3/4 is three quarters", {3, 4}, 480, 1440},
        {"6/8 is three quarters in eighths", {6, 8}, 480, 1440},
        {"7/16 is seven sixteenths", {7, 16}, 960, 1680},
        {"2/2 is two halves", {2, 2}, 96, 384},
        {"1/1 at one tick a quarter", {1, 1}, 1, 4},
        {"a bar shorter than a tick rounds down to nothing", {3, 16}, 1, 0},
        {"a bar under a tick's remainder rounds down", {7, 16}, 30, 52},
        {"the widest meter at the finest resolution", {255, 1}, 65535, 66'845'700},
        {"a zero denominator has no bar", {4, 0}, 480, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(bar_ticks(c.meter, c.ticks_per_quarter), c.bar) << c.name;
}

TEST(MusicalTime, UsableHostTempo) {
    struct Case {
        const char* name;
        double tempo;
        bool usable;
    };
    // Both ends of the range, 10 and 500, are usable, and nextafter supplies the closest double
    // outside each. The float row is a wider step, about 500.00003 once widened to double. NaN
    // fails every ordered comparison, so a check that only rejects values below 10 or above 500
    // would let it through.
    const Case cases[] = {
        {"a common tempo", 120.0, true},
        {"the slowest", 10.0, true},
        {"the fastest", 500.0, true},
        {"just under the slowest", std::nextafter(10.0, 0.0), false},
        {"just over the fastest", std::nextafter(500.0, inf), false},
        {"a float just over the fastest", std::nextafter(500.0f, 1000.0f), false},
        {"no tempo", 0.0, false},
        {"a negative tempo", -120.0, false},
        {"not a number", nan, false},
        {"infinite", inf, false},
        {"negative infinity", -inf, false},
    };
    for (const Case& c : cases) EXPECT_EQ(usable_host_tempo(c.tempo), c.usable) << c.name;
}

// At 120 BPM a beat lasts half a second: 24000 frames at 48 kHz; at 480 ticks a quarter, a tick is
// 50 frames and 1/960 s. The edges of the host tempi at 44.1 kHz: 10 BPM is 6 s a beat, 500 BPM 0.12 s.
TEST(MusicalTime, ConversionsAgreeWithThePhysics) {
    // The conversion is called while the table is built, because the functions take different
    // arguments; the loop only compares results.
    struct Case {
        const char* name;
        double got;
        double expected;
    };
    // Several rows reach the same point by different routes: beat 1.5, tick 720 at 480 ticks a
    // quarter and frame 36000 at 48 kHz are one moment at 120 BPM. For 250 ms at 500 BPM and 960
    // ticks, 0.25 * 500 / 60 * 960 gives 2000. beats_at_frame answers 0 for a pace that is zero,
    // negative or NaN, so its callers get no infinity from an unset pace.
    const Case cases[] = {
        {"frames of a beat at 120 BPM", frames_per_beat(48000, 120), 24000},
        {"frames of a beat at the slowest host tempo", frames_per_beat(44100, 10), 264600},
        {"frames of a beat at the fastest host tempo", frames_per_beat(44100, 500), 5292},
        {"beats of a frame at 120 BPM", beats_per_frame(48000, 120), 1.0 / 24000},
        {"beats of a frame at the fastest host tempo", beats_per_frame(44100, 500), 1.0 / 5292},
        {"the frame of beat 1.5", frames_at_beat(1.5, 48000, 120), 36000},
        {"the frame of beat 1.5 at the slowest host tempo", frames_at_beat(1.5, 44100, 10), 396900},
        {"the beats of 36000 frames", beats_in_frames(36000, 48000, 120), 1.5},
        {"the beats of one second at the fastest host tempo", beats_in_frames(44100, 44100, 500), 500.0 / 60},
        {"the beat frame 36000 lies on", beats_at_frame(36000, 24000), 1.5},
        {"no beat before a pace is set", beats_at_frame(36000, 0), 0},
        {"no beat at a negative pace", beats_at_frame(36000, -24000), 0},
        {"no beat at a pace that is not a number", beats_at_frame(36000, nan), 0},
        {"the beats of a dotted quarter in ticks", beats_in_ticks(720, 480), 1.5},
        {"the frames of a tick at 120 BPM", frames_per_tick(24000, 480), 50},
        {"the frame of tick 720 at 50 frames a tick", frames_at_tick(720, 50), 36000},
        {"the frames of 720 ticks at 120 BPM", frames_in_ticks_at_tempo(720, 48000, 120, 480), 36000},
        {"the frames of a 4/4 bar at the slowest host tempo", frames_in_ticks_at_tempo(1920, 44100, 10, 480), 1058400},
        {"the beats of three seconds", beats_in_seconds(3, 120), 6},
        {"the seconds of six beats", seconds_in_beats(6, 120), 3},
        {"the seconds of a beat at the slowest host tempo", seconds_in_beats(1, 10), 6},
        {"the ticks of 1.5 seconds", ticks_in_seconds(1.5, 120, 480), 1440},
        {"the ticks of 250 ms", ticks_in_ms(250, 120, 480), 240},
        {"the ticks of 250 ms at the fastest host tempo", ticks_in_ms(250, 500, 960), 2000},
        {"the ticks of one millisecond", ticks_per_ms(120, 480), 0.96},
        {"the seconds of 720 ticks in double", seconds_in_ticks(720.0, 120.0, 480.0), 0.75},
    };
    // This comparison allows a difference of a few last bits, since values such as 1/24000 have no
    // exact double. Exact bits are the business of EachOrderKeepsItsLastBit.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.got, c.expected) << c.name;
    // The same conversion with float arguments; 0.75 is exact in binary, so plain equality is
    // fair.
    EXPECT_EQ(seconds_in_ticks(720.0f, 120.0f, 480.0f), 0.75f);
}

// What a caller may hand in before it refuses: a tempo of 0, a length that is not a number.
TEST(MusicalTime, NonFiniteInputsStayVisible) {
    struct Case {
        const char* name;
        double got;
        double expected;
    };
    // These functions neither clamp nor replace bad input: a tempo of 0 divides to infinity, and
    // NaN passes through to the result. A caller can thus test the result instead of each
    // argument. The sign of an infinity must survive as well.
    const Case cases[] = {
        {"a beat at no tempo lasts forever", frames_per_beat(48000, 0), inf},
        {"a frame at no tempo is no beat", beats_per_frame(48000, 0), 0},
        {"milliseconds that are not a number", ticks_in_ms(nan, 120, 480), nan},
        {"infinite milliseconds", ticks_in_ms(inf, 120, 480), inf},
        {"seconds that are not a number", ticks_in_seconds(nan, 120, 480), nan},
        {"negative infinite seconds", ticks_in_seconds(-inf, 120, 480), -inf},
        {"seconds that are not a number, in beats", beats_in_seconds(nan, 120), nan},
        {"frames at a rate of 0", beats_in_frames(1000, 0, 120), inf},
    };
    for (const Case& c : cases) {
        // NaN is unequal even to itself, so it needs its own test; infinities compare normally.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(c.got)) << c.name;
        } else {
            EXPECT_EQ(c.got, c.expected) << c.name;
        }
    }
}

// The same quantity in two orders lands on different last bits. Renders, exports and fingerprints
// were made with each caller's own order, so each is pinned to its bit: a reordered formula fails
// here before it moves a digest. 97.3 BPM as the score's float tempo, 44.1 kHz, 480 ticks a quarter.
TEST(MusicalTime, EachOrderKeepsItsLastBit) {
    // The float 97.3 widens to about 97.300003, not to the double nearest 97.3. Writing the double
    // literal directly would change the expected bits below.
    constexpr double tempo = static_cast<double>(97.3f);
    constexpr double rate = 44100;
    constexpr double tpq = 480;
    // Each row holds two calculations of one quantity and a separate expected result for each.
    struct Case {
        const char* name;
        double one_order;
        double other_order;
        double one_expected;
        double other_expected;
    };
    // Hexadecimal literals state the doubles exactly, with no decimal rounding in between. In each
    // row the two expected values are neighbours, one unit apart in the last place: the first row
    // ends in 5b and 5c.
    const Case cases[] = {
        {"ticks to frames: one fraction (export) vs stepwise through the pace (cursor)",
         frames_in_ticks_at_tempo(1000, rate, tempo, tpq),
         frames_at_tick(1000, frames_per_tick(frames_per_beat(rate, tempo), tpq)), 0x1.ba9d5955b625bp+15,
         0x1.ba9d5955b625cp+15},
        {"milliseconds to ticks: one product vs a factor per millisecond", ticks_in_ms(21, tempo, tpq),
         21 * ticks_per_ms(tempo, tpq), 0x1.058adb4395810p+4, 0x1.058adb4395811p+4},
        {"beats to frames: at the beat (insert) vs times the frames of a beat", frames_at_beat(1.5, rate, tempo),
         1.5 * frames_per_beat(rate, tempo), 0x1.3eaebb3378e7fp+15, 0x1.3eaebb3378e80p+15},
        {"frames to beats: in the frames (host clock) vs times the beats of a frame",
         beats_in_frames(1000, rate, tempo), 1000 * beats_per_frame(rate, tempo), 0x1.2d3d7f2116a3bp-5,
         0x1.2d3d7f2116a3cp-5},
        {"frames to beats: in the frames (host clock) vs at the frame (cursor)", beats_in_frames(4096, rate, tempo),
         beats_at_frame(4096, frames_per_beat(rate, tempo)), 0x1.347851074230ep-3, 0x1.347851074230dp-3},
    };
    for (const Case& c : cases) {
        // Equality must be exact here. EXPECT_DOUBLE_EQ tolerates four units in the last place and
        // would accept either order for the other.
        EXPECT_EQ(c.one_order, c.one_expected) << c.name;
        EXPECT_EQ(c.other_order, c.other_expected) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::base
