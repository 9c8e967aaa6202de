/*
 * Drives the once-per-thread rule through fake services that record or count their calls, then
 * tries the real SCHED_FIFO service. Each body finishes on its own thread before the results are
 * read, so the captured locals need no locking.
 */
#include "device-core/promotion/priority.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace tarvel::device {
namespace {

// Each case runs on a fresh thread: promotion is remembered per thread.
template <typename Body>
void on_new_thread(Body body) {
    // Without the join, destroying the still joinable temporary would call std::terminate, and the
    // body could outlive what it captured by reference.
    std::thread(body).join();
}

TEST(PromoteAudioThread, OncePerThreadWithAFloorOnTheRate) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
    const PriorityService accepting = [&](std::uint32_t frames, std::uint32_t rate) {
        calls.emplace_back(frames, rate);
        return true;
    };
    on_new_thread([&] {
        promote_audio_thread(256, 4000, accepting);
        // The first call returned true, so this one never reaches the service and 48000 is absent
        // from the list.
        promote_audio_thread(256, 48000, accepting);
    });
    on_new_thread([&] { promote_audio_thread(512, 44100, accepting); });
    EXPECT_EQ(calls, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{256, 8000}, {512, 44100}}));
}

TEST(PromoteAudioThread, AFailureIsAbsorbedAndTriedAgain) {
    int attempts = 0;
    // The first attempt tests 1 > 1 and refuses, the second tests 2 > 1 and accepts; the third
    // call is then skipped.
    const PriorityService refusing_once = [&](std::uint32_t, std::uint32_t) { return ++attempts > 1; };
    on_new_thread([&] {
        promote_audio_thread(256, 48000, refusing_once);
        promote_audio_thread(256, 48000, refusing_once);
        promote_audio_thread(256, 48000, refusing_once);
    });
    EXPECT_EQ(attempts, 2);
}

TEST(PromoteAudioThread, SchedFifoWherePermitted) {
    on_new_thread([] {
        const bool promoted = promote_with_sched_fifo(256, 48000);
        int policy = 0;
        sched_param parameters{};
        pthread_getschedparam(pthread_self(), &policy, &parameters);
        if (!promoted) {
            // This returns from the lambda only, which is enough because nothing follows the join.
            GTEST_SKIP() << "real-time scheduling is not permitted here";
        }
        EXPECT_EQ(policy, SCHED_FIFO);
        EXPECT_GT(parameters.sched_priority, 0);
    });
}

}  // namespace
}  // namespace tarvel::device
