#pragma once
// Raising the device thread to real-time priority, once per thread, best effort: a refusal (no
// permission, a container without the capability) only leaves the audio at normal priority.

#include <cstdint>
#include <functional>

namespace tarvel::device {

// Raises the calling thread for a stream of `buffer_frames` frames at `sample_rate`; true when the
// thread now runs at the raised priority.
using PriorityService = std::function<bool(std::uint32_t buffer_frames, std::uint32_t sample_rate)>;

// The product's service: SCHED_FIFO at a fixed moderate priority.
bool promote_with_sched_fifo(std::uint32_t buffer_frames, std::uint32_t sample_rate);

// Asks the service once per thread: a thread that was promoted is not asked again; a failure is
// absorbed and a later call on the same thread tries again. Rates below 8000 Hz are passed as 8000.
void promote_audio_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate,
                          const PriorityService& service = promote_with_sched_fifo);

}  // namespace tarvel::device
