/*
 * Each test builds a sender and a receiver with make_channel, whose argument sets the capacity: a
 * count, zero for a direct hand-off, or nullopt, which here takes a hundred sends before the first
 * receive. To drop one end mid-test, it is moved into a local in an inner block and dies at the
 * closing brace. Where a send has to block or arrive late, it runs on a second thread, which is
 * joined before the channel ends go out of scope.
 */
#include "sync-core/channel/bounded/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace tarvel::sync {
namespace {

using namespace std::chrono_literals;

TEST(Channel, CapacityOneHoldsOneReplyAndReportsAVanishedSender) {
    auto [sender, receiver] = make_channel<std::string>(1);
    EXPECT_EQ(receiver.try_receive().status, ReceiveStatus::empty);
    ASSERT_TRUE(sender.send("done"));
    Received<std::string> reply = receiver.try_receive();
    EXPECT_EQ(reply.status, ReceiveStatus::value);
    EXPECT_EQ(reply.value, "done");
    { Sender<std::string> gone = std::move(sender); }
    EXPECT_EQ(receiver.try_receive().status, ReceiveStatus::disconnected);
    EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(Channel, QueuedValuesOutliveTheirSender) {
    auto [sender, receiver] = make_channel<int>(std::nullopt);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(sender.send(i));
    { Sender<int> gone = std::move(sender); }
    // Values queued before the sender died must all come out first; the disconnect shows once the
    // queue is drained.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(receiver.receive(), i);
    EXPECT_EQ(receiver.try_receive().status, ReceiveStatus::disconnected);
}

TEST(Channel, SendingToAGoneReceiverGivesTheValueBack) {
    auto [sender, receiver] = make_channel<std::string>(1);
    { Receiver<std::string> gone = std::move(receiver); }
    auto sent = sender.send("lost");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "lost");
}

TEST(Channel, TimedReceiveWaitsAtMostTheTimeout) {
    auto [sender, receiver] = make_channel<int>(1);
    EXPECT_EQ(receiver.receive_for(10ms).status, ReceiveStatus::timed_out);
    std::thread late([&sender = sender] {
        std::this_thread::sleep_for(20ms);
        sender.send(5);
    });
    // The 5s limit is far above the 20ms delay, so the value should end this wait long before the
    // timeout does.
    Received<int> got = receiver.receive_for(5s);
    late.join();
    EXPECT_EQ(got.status, ReceiveStatus::value);
    EXPECT_EQ(got.value, 5);
}

TEST(Channel, RendezvousSenderWaitsUntilTaken) {
    auto [sender, receiver] = make_channel<int>(0);
    std::atomic<bool> returned{false};
    std::thread sending([&sender = sender, &returned] {
        sender.send(1);
        returned.store(true);
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(returned.load()) << "a rendezvous send returns only once the value is taken";
    EXPECT_EQ(receiver.receive(), 1);
    // The flag is stored after the send returns, so it may still be false right after the receive;
    // joining makes the next check reliable.
    sending.join();
    EXPECT_TRUE(returned.load());
}

TEST(Channel, FullBoundedChannelBlocksTheSender) {
    auto [sender, receiver] = make_channel<int>(1);
    sender.send(1);
    std::atomic<bool> second_sent{false};
    std::thread sending([&sender = sender, &second_sent] {
        sender.send(2);
        second_sent.store(true);
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(second_sent.load());
    EXPECT_EQ(receiver.receive(), 1);
    EXPECT_EQ(receiver.receive(), 2);
    sending.join();
}

}  // namespace
}  // namespace tarvel::sync
