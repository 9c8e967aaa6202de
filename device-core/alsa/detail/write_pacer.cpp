#include "device-core/alsa/detail/write_pacer.hpp"

#include <algorithm>

namespace tarvel::device::detail {
namespace {

// Crystal clocks are off by well under a tenth of a percent; a device whose clock runs faster than
// this is fed late, not held back.
constexpr double clock_slack = 1.01;

// The device's buffer, but at most half a second or two periods, whichever is longer: "null" reports
// a buffer of hours.
double lead_for(std::uint32_t rate, std::uint64_t buffer_frames, std::uint64_t period_frames) {
    const double most = std::max(static_cast<double>(rate) / 2.0, 2.0 * static_cast<double>(period_frames));
    return std::min(static_cast<double>(buffer_frames), most);
}

}  // namespace

WritePacer::WritePacer(std::uint32_t rate, std::uint64_t buffer_frames, std::uint64_t period_frames)
    : frames_per_second_(rate * clock_slack), lead_frames_(lead_for(rate, buffer_frames, period_frames)) {}

WritePacer::Clock::time_point WritePacer::next_write(Clock::time_point now, std::uint64_t frames) {
    if (!counting_) {
        counting_ = true;
        since_ = now;
        written_ = 0.0;
    }
    written_ += static_cast<double>(frames);
    const double due = std::chrono::duration<double>(now - since_).count() * frames_per_second_;
    if (written_ <= due) {
        // Behind the clock (a device that waits, a slow callback, a recovered underrun): what is
        // owed is not made up in a burst; counting starts again from here.
        since_ = now;
        written_ = 0.0;
        return now;
    }
    const double ahead = written_ - due;
    if (ahead <= lead_frames_) return now;
    return now + std::chrono::duration_cast<Clock::duration>(
                     std::chrono::duration<double>((ahead - lead_frames_) / frames_per_second_));
}

}  // namespace tarvel::device::detail
