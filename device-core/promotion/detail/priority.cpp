#include "device-core/promotion/priority.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace tarvel::device {
namespace {

// Above ordinary real-time helpers, well below the kernel's own threads at 99.
constexpr int audio_thread_priority = 70;

// The calling thread's promotion: set once it succeeded, for the thread's whole life.
thread_local bool thread_promoted = false;

}  // namespace

bool promote_with_sched_fifo(std::uint32_t, std::uint32_t) {
    sched_param parameters{};
    parameters.sched_priority = std::min(audio_thread_priority, sched_get_priority_max(SCHED_FIFO));
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
}

void promote_audio_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate, const PriorityService& service) {
    if (thread_promoted) return;
    thread_promoted = service(buffer_frames, std::max<std::uint32_t>(sample_rate, 8000));
}

}  // namespace tarvel::device
