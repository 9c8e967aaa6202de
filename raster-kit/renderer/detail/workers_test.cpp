#include "raster-kit/renderer/detail/workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace tarvel::raster
