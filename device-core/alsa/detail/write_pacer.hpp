#pragma once
// Keeps the device thread to the clock when the device does not: ALSA's "null" PCM (or a file
// plugin over it) takes every frame at once and reports room for ever, so a thread that writes
// whenever there is room asks for audio thousands of times faster than the rate and spins a core.
// The frames written may run at most a lead ahead of a clock a little faster than the rate. The lead
// is the device's buffer, which a device that makes the thread wait can never exceed, so such a
// device is never held back; only a buffer longer than half a second is cut to that, which still
// leaves half a second queued, far more than any scheduling delay.

#include <chrono>
#include <cstdint>

namespace tarvel::device::detail {

class WritePacer {
public:
    using Clock = std::chrono::steady_clock;

    // `buffer_frames` is the device's buffer, `period_frames` what one write holds.
    WritePacer(std::uint32_t rate, std::uint64_t buffer_frames, std::uint64_t period_frames);

    // When the next write may start, `frames` having just been written at `now`: `now` itself
    // unless the device has taken more than the lead beyond the clock.
    [[nodiscard]] Clock::time_point next_write(Clock::time_point now, std::uint64_t frames);

private:
    double frames_per_second_;  // the rate and a slack no working device's clock is off by
    double lead_frames_;
    bool counting_ = false;
    Clock::time_point since_;
    double written_ = 0.0;  // frames written since `since_`
};

}  // namespace tarvel::device::detail
