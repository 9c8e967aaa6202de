/*
 * Tests the notifier thread through a callback that counts its runs and can be held inside a run.
 * Holding it makes the folding of notifications repeatable, and shared ownership of the counter
 * shows when the thread has let go of its callback.
 */
#include "device-core/meter/meter_notifier.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarvel::device {
namespace {

using namespace std::chrono_literals;

// Shared by the test and the notifier thread; the mutex guards both wakes and release, and one
// condition variable signals changes of either.
struct WakeCounter {
    std::mutex mutex;
    std::condition_variable changed;
    int wakes = 0;
    bool release = false;

    void wake_and_hold() {
        std::unique_lock lock(mutex);
        ++wakes;
        changed.notify_all();
        // Waiting gives up the mutex, so the test can still read the count and call let_go while
        // the callback is held.
        changed.wait(lock, [&] { return release; });
    }
    // Returns false after five seconds, so a lost wake fails the test instead of hanging it.
    bool wait_for(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return wakes >= count; });
    }
    void let_go() {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
};

TEST(MeterNotifier, ManyNotificationsWhileBusyGiveOneMoreCallback) {
    auto counter = std::make_shared<WakeCounter>();
    auto notifier = start_meter_notifier([counter] { counter->wake_and_hold(); });
    ASSERT_TRUE(notifier);
    notify_meter(*notifier);
    // The thread resets its flag to idle before it runs the callback. Of the 1000 notifications
    // that follow, the first sets the flag to pending and the other 999 change nothing.
    ASSERT_TRUE(counter->wait_for(1));
    // The thread is inside the first callback: these fold into one pending notification.
    for (int i = 0; i < 1000; ++i) notify_meter(*notifier);
    // release stays true, so the second callback returns without being held.
    counter->let_go();
    ASSERT_TRUE(counter->wait_for(2));
    // Gives a surplus third callback time to show up before the count is checked.
    std::this_thread::sleep_for(50ms);
    std::lock_guard lock(counter->mutex);
    EXPECT_EQ(counter->wakes, 2);
}

TEST(MeterNotifier, TheThreadEndsWithTheLastHandle) {
    auto counter = std::make_shared<WakeCounter>();
    // Set before the thread starts, so the callback never waits and the thread is free to see the
    // exit request.
    counter->release = true;
    std::weak_ptr<WakeCounter> watch = counter;
    {
        auto notifier = start_meter_notifier([counter] { counter->wake_and_hold(); });
        ASSERT_TRUE(notifier);
        // Notifying through the copy shows that it drives the same thread; both handles go at the
        // end of this block, which requests the exit.
        MeterNotifier copy = *notifier;
        notify_meter(copy);
        ASSERT_TRUE(counter->wait_for(1));
    }
    // Drops the test's own reference, so from here on only the thread's callback can keep the
    // counter alive.
    counter.reset();
    // The thread releases its callback (and the counter it holds) as it ends.
    for (int i = 0; i < 500 && !watch.expired(); ++i) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace tarvel::device
