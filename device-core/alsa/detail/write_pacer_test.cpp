#include "device-core/alsa/detail/write_pacer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvel::device::detail {
namespace {

using Clock = WritePacer::Clock;
using Seconds = std::chrono::duration<double>;

constexpr std::uint32_t rate = 48000;
constexpr std::uint64_t period = 256;

Clock::time_point at(double seconds) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(Seconds(seconds)));
}

// A device that plays its buffer on a clock of its own, off the system's by `drift`, and makes the
// thread wait for room: an hour of writes must never be held back by the pacer (a held-back write
// would be an underrun waiting to happen), and one whose buffer is longer than the lead must keep
// at least the lead queued whenever the pacer holds it.
TEST(WritePacer, NeverHoldsBackADeviceThatWaitsForRoom) {
    struct Case {
        const char* name;
        std::uint64_t buffer;
        double drift;
    };
    const Case cases[] = {
        {"two periods, exact clock", 2 * period, 0.0},
        {"two periods, fast clock", 2 * period, 0.001},
        {"two periods, slow clock", 2 * period, -0.001},
        {"a second of buffer, fast clock", rate, 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePacer pacer(rate, c.buffer, period);
        const double device_rate = rate * (1.0 + c.drift);
        double now = 0.0;
        double queued = 0.0;
        double least_queued_when_held = static_cast<double>(c.buffer);
        int held = 0;
        while (now < 3600.0) {
            if (queued + period > static_cast<double>(c.buffer)) {  // wait for a period of room
                const double wait = (queued + period - static_cast<double>(c.buffer)) / device_rate;
                now += wait;
                queued -= wait * device_rate;
            }
            queued += period;
            const double next = Seconds(pacer.next_write(at(now), period).time_since_epoch()).count();
            if (next > now + 1e-9) {
                ++held;
                least_queued_when_held = std::min(least_queued_when_held, queued);
                queued = std::max(0.0, queued - (next - now) * device_rate);
                now = next;
            }
        }
        if (c.buffer <= rate / 2) {
            EXPECT_EQ(held, 0);
        } else {
            EXPECT_GE(least_queued_when_held, rate / 2.0);
        }
    }
}

// A device that takes every frame at once: the writes keep to the rate, at most the lead ahead.
TEST(WritePacer, KeepsADeviceThatNeverWaitsToTheRate) {
    WritePacer pacer(rate, 1ull << 30, period);
    double now = 0.0;
    double written = 0.0;
    while (now < 60.0) {
        written += period;
        now = std::max(now, Seconds(pacer.next_write(at(now), period).time_since_epoch()).count());
        EXPECT_LE(written, 1.01 * rate * now + rate / 2.0 + period) << now;
    }
    EXPECT_GE(written, rate * now);
}

}  // namespace
}  // namespace tarvel::device::detail
