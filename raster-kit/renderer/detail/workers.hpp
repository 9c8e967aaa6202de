#pragma once
// A few threads, shared by every renderer of the process, that take their part of one frame's
// independent jobs (a primitive's layer, a tile's composite) beside the thread drawing the frame, so
// a cold frame (an editor just opened or resized) costs a fraction of its single-thread time. Each
// job writes only its own output, so the frame is the same, bit for bit, on any number of threads.

#include <cstddef>
#include <functional>

namespace tarvel::raster {

// Runs job(i) for every i in [0, count) and returns once all have run. The calling thread works
// too; while another renderer's frame holds the workers, the caller runs its jobs alone. A job that
// throws on any thread (a fatal stop) stops the jobs not yet started, and its exception leaves here,
// on the calling thread, once no thread is inside a job any more.
void run_jobs(std::size_t count, const std::function<void(std::size_t)>& job);

}  // namespace tarvel::raster
