/*
 * Checks that copies of a notifier share one callback slot, so an install through one handle
 * reaches the others, and that notifying stays correct while the callback is being replaced.
 */
#include "sync-core/notify/repaint_notifier.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tarvel::sync {
namespace {

TEST(RepaintNotifier, CallsTheNewestInstalledCallbackFromAnyHolder) {
    RepaintNotifier notifier;
    notify_repaint(notifier);  // nothing installed: nothing happens
    int first = 0;
    int second = 0;
    notifier.install([&] { ++first; });
    const RepaintNotifier worker_copy = notifier;
    notify_repaint(worker_copy);
    notifier.install([&] { ++second; });
    notify_repaint(worker_copy);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(RepaintNotifier, WorkersNotifyWhileTheCallbackIsReplaced) {
    RepaintNotifier notifier;
    std::atomic<int> wakes{0};
    notifier.install([&] { wakes.fetch_add(1); });
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([notifier] {
            for (int i = 0; i < 1000; ++i) notify_repaint(notifier);
        });
    }
    for (int i = 0; i < 100; ++i) notifier.install([&] { wakes.fetch_add(1); });
    for (std::thread& worker : workers) worker.join();
    // Old and new callbacks bump the same counter, and an install swaps them under the write lock,
    // so 4 workers times 1000 calls gives 4000 whichever callback each call met.
    EXPECT_EQ(wakes.load(), 4000);
}

}  // namespace
}  // namespace tarvel::sync
