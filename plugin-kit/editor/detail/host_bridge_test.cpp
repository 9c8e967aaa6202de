/*
 * Checks the bridge's queue, its direct path and its closing against a handler that records the
 * calls it gets. A HandlerCall reads as kind, parameter id and value, with kinds 0 to 3 for
 * beginEdit, performEdit, endEdit and restartComponent. Everything runs on one thread, so the
 * order of calls is fixed.
 */
#include "plugin-kit/editor/host_bridge.hpp"

#include <gtest/gtest.h>

#include "test-support/vst_editor/editor_host.hpp"

namespace tarvel::vst {
namespace {

using test_support::HandlerCall;
using test_support::RecordingHandler;

const HostNotification begin{HostNotification::begin_edit, 0, 0.0};
const HostNotification perform{HostNotification::perform_edit, 0, 0.25};
const HostNotification end{HostNotification::end_edit, 0, 0.0};
const HostNotification changed{HostNotification::values_changed, 0, 0.0};

// Queued notifications wait for a handler and arrive in order at the first flush after it is given;
// a direct one arrives at once.
TEST(HostBridge, QueuedNotificationsWaitForTheHandlerAndKeepTheirOrder) {
    auto bridge = new_host_bridge();
    auto handler = RecordingHandler::create();
    for (const auto& n : {changed, begin, perform, end}) post_host_notification(*bridge, false, n);
    flush_host_notifications(*bridge);  // no handler yet: nothing delivered, nothing kept
    // Posted again because the flush above threw the first four away; that is why four calls are
    // expected below and not eight.
    for (const auto& n : {changed, begin, perform, end}) post_host_notification(*bridge, false, n);
    EXPECT_EQ(set_component_handler(*bridge, handler.get()), 0);
    EXPECT_TRUE(handler->calls().empty());
    flush_host_notifications(*bridge);
    // values_changed arrives as restartComponent, with its kParamValuesChanged flag recorded as
    // the value 4.
    const std::vector<HandlerCall> expected{{3, 0, 4.0}, {0, 0, 0.0}, {1, 0, 0.25}, {2, 0, 0.0}};
    EXPECT_EQ(handler->calls(), expected);
    flush_host_notifications(*bridge);
    EXPECT_EQ(handler->calls().size(), 4u) << "an empty queue calls nothing";
    post_host_notification(*bridge, true, end);
    EXPECT_EQ(handler->calls().size(), 5u);
}

TEST(HostBridge, FullQueueLosesItsOldestEntry) {
    auto bridge = new_host_bridge();
    auto handler = RecordingHandler::create();
    // The <= posts one entry more than fits, with values from 0 to max_queued_notifications. Value
    // 0 is pushed out, so the survivors run from 1 up to the limit.
    for (std::size_t i = 0; i <= max_queued_notifications; ++i) {
        post_host_notification(*bridge, false, {HostNotification::perform_edit, 0, static_cast<double>(i)});
    }
    ASSERT_EQ(set_component_handler(*bridge, handler.get()), 0);
    flush_host_notifications(*bridge);
    const auto calls = handler->calls();
    ASSERT_EQ(calls.size(), max_queued_notifications);
    EXPECT_EQ(calls.front().value, 1.0);
    EXPECT_EQ(calls.back().value, static_cast<double>(max_queued_notifications));
}

// After terminate nothing is queued, delivered or kept; initialize reopens the bridge, and the host
// must hand its handler over again.
TEST(HostBridge, ClosedBridgeDropsEverythingUntilReopened) {
    auto bridge = new_host_bridge();
    auto handler = RecordingHandler::create();
    ASSERT_EQ(set_component_handler(*bridge, handler.get()), 0);
    post_host_notification(*bridge, false, begin);
    close_host_bridge(*bridge);
    flush_host_notifications(*bridge);
    // Returns 0 although a closed bridge stores no handler, so this result does not mean that the
    // handler was kept.
    EXPECT_EQ(set_component_handler(*bridge, handler.get()), 0);
    post_host_notification(*bridge, true, begin);
    post_host_notification(*bridge, false, end);
    bridge->reopen();
    // Reopening restores neither the queue nor the handler, so this flush and the direct post
    // after it both deliver nothing.
    flush_host_notifications(*bridge);
    post_host_notification(*bridge, true, begin);
    EXPECT_TRUE(handler->calls().empty());
    ASSERT_EQ(set_component_handler(*bridge, handler.get()), 0);
    post_host_notification(*bridge, true, begin);
    EXPECT_EQ(handler->calls(), (std::vector<HandlerCall>{{0, 0, 0.0}}));
}

}  // namespace
}  // namespace tarvel::vst
