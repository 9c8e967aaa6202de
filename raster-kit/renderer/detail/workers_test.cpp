#include "raster-kit/renderer/detail/workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base-core/invariant.hpp"
#include "test-support/raster_frames/fatal_stop.hpp"

namespace tarvel::raster {
namespace {

// Every job runs exactly once, shared among threads; a second renderer's frame that starts while
// the workers are taken runs its own jobs on its own thread instead of waiting or losing any.
TEST(RunJobs, RunsEveryJobOnceBesideAnotherFrame) {
    constexpr std::size_t count = 64;
    std::vector<std::atomic<int>> runs(count), other_runs(count);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::jthread other;
    run_jobs(count, [&](std::size_t i) {
        {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        if (i == 0) {
            other = std::jthread([&] { run_jobs(count, [&](std::size_t j) { ++other_runs[j]; }); });
            other.join();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++runs[i];
    });
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(runs[i], 1) << i;
        EXPECT_EQ(other_runs[i], 1) << i;
    }
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(threads.size(), 1u);
    }
}

// A fatal stop that left a worker's thread would end the process (a host's, in the plug-in), and a
// stop that left run_jobs while a worker still ran a job would leave that job reading a frame that is
// gone. The stop is raised on a worker, then on the calling thread while a worker is inside a job:
// each time it must come out of run_jobs, on the calling thread, only after every started job ended.
TEST(RunJobs, AFatalStopOnAnyThreadLeavesOnTheCallerOnceEveryStartedJobHasEnded) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: no worker threads";
    for (const bool raised_on_worker : {true, false}) {
        SCOPED_TRACE(raised_on_worker ? "raised on a worker" : "raised on the calling thread");
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> started{0}, ended{0};
        std::atomic<bool> worker_inside{false};
        const std::string stop = test_support::fatal_stop_text([&] {
            run_jobs(64, [&](std::size_t) {
                ++started;
                const bool on_caller = std::this_thread::get_id() == caller;
                const bool raises = on_caller != raised_on_worker;
                if (on_caller) {
                    while (!worker_inside) std::this_thread::yield();  // a worker holds a job meanwhile
                } else {
                    worker_inside = true;
                }
                if (raises) {
                    ++ended;
                    base::invariant_failure("planted stop");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++ended;
            });
        });
        EXPECT_EQ(stop, "planted stop");
        EXPECT_EQ(started.load(), ended.load());
    }
}

}  // namespace
}  // namespace tarvel::raster
