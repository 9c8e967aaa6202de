/*
 * These tests drive a mailbox through its producer and consumer handles and watch value lifetimes
 * through a type that records its own destruction. A published value becomes a lease, the dropped
 * lease parks its value in a slot, and the producer's reclaim frees the value and the slot. What
 * is never reclaimed is freed when the last reference to the shared record goes. The recording
 * vectors must therefore outlive the mailbox and its leases.
 */
#include "sync-core/channel/owned/mailbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "base-core/invariant.hpp"

namespace tarvel::sync {
namespace {

// A value that reports its destruction, so a test sees which values were freed and on which thread.
struct Tracked {
    Tracked(int id_, std::vector<int>* freed_, std::vector<std::thread::id>* threads_)
        : id(id_), freed(freed_), threads(threads_) {}
    // A copy would report the same id a second time and look like a double free.
    Tracked(const Tracked&) = delete;
    int id;
    std::vector<int>* freed;
    std::vector<std::thread::id>* threads;
    // The vectors are appended to without a lock, so destructors must not run on two threads at
    // once.
    ~Tracked() {
        freed->push_back(id);
        if (threads != nullptr) threads->push_back(std::this_thread::get_id());
    }
};

struct MailboxFixture : ::testing::Test {
    // As a fixture member this outlives the mailboxes local to a test body, whose teardown may
    // still append to it.
    std::vector<int> freed;
    std::unique_ptr<Tracked> value(int id) { return std::make_unique<Tracked>(id, &freed, nullptr); }
};

TEST(MailboxSlots, CountFollowsTheRequestRule) {
    struct Case {
        std::size_t requested;
        std::size_t slots;
    };
    for (const Case c : {Case{0, 8}, Case{1, 1}, Case{4, 4}, Case{64, 64}, Case{100, 64}}) {
        auto [producer, consumer] = new_mailbox<int>(c.requested);
        EXPECT_EQ(producer.slot_count(), c.slots) << c.requested;
    }
}

TEST_F(MailboxFixture, NewestPublicationWinsAndTheDisplacedValueIsFreedByTheProducer) {
    auto [producer, consumer] = new_mailbox<Tracked>(4);
    EXPECT_EQ(producer.publish(value(1)), PublishResult::ok);
    EXPECT_EQ(producer.publish(value(2)), PublishResult::ok);
    // Publishing 2 swaps it into the pending place and deletes the 1 it gets back, before anything
    // has been taken.
    EXPECT_EQ(freed, std::vector<int>{1});
    MailboxLease<Tracked> lease = consumer.take_newest();
    ASSERT_FALSE(lease.empty());
    EXPECT_EQ(lease->id, 2);
    EXPECT_TRUE(consumer.take_newest().empty());
}

TEST_F(MailboxFixture, DroppedLeaseParksUntilTheProducerReclaims) {
    auto [producer, consumer] = new_mailbox<Tracked>(4);
    producer.publish(value(7));
    { MailboxLease<Tracked> lease = consumer.take_newest(); }
    EXPECT_TRUE(freed.empty()) << "the consumer must never free";
    // Nothing pending: the claim returns its slot at once, only the parked slot stays busy.
    EXPECT_TRUE(consumer.take_newest().empty());
    // Value 7 was parked in slot 0 with mask 1, so this one reclaim deletes it and clears that
    // slot's busy byte. The second call finds no parked pointer and returns 0.
    EXPECT_EQ(producer.reclaim_parked(), 1u);
    EXPECT_EQ(freed, std::vector<int>{7});
    EXPECT_EQ(producer.reclaim_parked(), 0u);
    // Every slot is free again: four more takes, each after a publication, all succeed.
    std::vector<MailboxLease<Tracked>> held;
    for (int id = 10; id < 14; ++id) {
        producer.publish(value(id));
        // Keeping the leases holds slots 0 to 3 busy together. Had the reclaim left slot 0 busy,
        // the take for id 13 would come back empty.
        held.push_back(consumer.take_newest());
        EXPECT_FALSE(held.back().empty()) << id;
    }
}

TEST_F(MailboxFixture, AllSlotsBusyLeavesTheValuePendingUntilAReclaim) {
    auto [producer, consumer] = new_mailbox<Tracked>(4);
    for (int id = 1; id <= 4; ++id) {
        producer.publish(value(id));
        // The temporary lease dies at the end of this statement, but its slot stays busy, so ids 1
        // to 4 use up slots 0 to 3.
        EXPECT_FALSE(consumer.take_newest().empty()) << id;  // taken, then parked at once
    }
    producer.publish(value(5));
    // With no slot to claim, the take returns before it touches the pending pointer, so value 5 is
    // not lost.
    EXPECT_TRUE(consumer.take_newest().empty());
    EXPECT_TRUE(producer.has_pending());
    EXPECT_EQ(producer.reclaim_parked(), 4u);
    MailboxLease<Tracked> lease = consumer.take_newest();
    ASSERT_FALSE(lease.empty());
    EXPECT_EQ(lease->id, 5);
}

TEST_F(MailboxFixture, PublishingAfterTheConsumerIsGoneFailsAndFreesTheValue) {
    auto [producer, consumer] = new_mailbox<Tracked>(4);
    { MailboxConsumer<Tracked> gone = std::move(consumer); }
    EXPECT_TRUE(producer.closed());
    // A closed mailbox refuses before taking the pointer out of the unique_ptr, so the argument's
    // own destruction frees value 3.
    EXPECT_EQ(producer.publish(value(3)), PublishResult::closed);
    EXPECT_EQ(freed, std::vector<int>{3});
}

TEST_F(MailboxFixture, ClosedMailboxGivesNothingAndTeardownFreesWhatIsLeft) {
    {
        auto [producer, consumer] = new_mailbox<Tracked>(4);
        producer.publish(value(1));
        { MailboxLease<Tracked> lease = consumer.take_newest(); }  // parked, never reclaimed
        producer.publish(value(2));                                // pending at teardown
        consumer.close();
        EXPECT_TRUE(consumer.take_newest().empty());
    }
    // Teardown deletes the pending value before the parked ones, which gives 2 then 1; sorting
    // keeps the check independent of that order.
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<int>{1, 2}));
}

TEST_F(MailboxFixture, LeaseOutlivingBothHandlesKeepsTheRecordAlive) {
    std::optional<MailboxLease<Tracked>> lease;
    {
        auto [producer, consumer] = new_mailbox<Tracked>(4);
        producer.publish(value(9));
        // The count goes from 2 to 3 with this lease and falls to 1 when both handles leave the
        // block.
        lease = consumer.take_newest();
    }
    EXPECT_EQ((*lease)->id, 9);
    // The reset parks value 9 and then drops the last reference, so the record's destructor frees
    // the value at once.
    lease.reset();
    EXPECT_EQ(freed, std::vector<int>{9});
}

TEST_F(MailboxFixture, MovedLeaseParksOnce) {
    auto [producer, consumer] = new_mailbox<Tracked>(4);
    producer.publish(value(4));
    MailboxLease<Tracked> first = consumer.take_newest();
    MailboxLease<Tracked> second = std::move(first);
    EXPECT_TRUE(first.empty());
    // Assigning over a lease parks what it held. The moved-from lease has a null value, so its own
    // destruction parks nothing and the reclaim counts 1.
    second = MailboxLease<Tracked>{};
    EXPECT_EQ(producer.reclaim_parked(), 1u);
    EXPECT_EQ(freed, std::vector<int>{4});
}

TEST(MailboxLease, EmptyLeaseValueIsABrokenInvariant) {
    MailboxLease<int> lease;
    EXPECT_THROW(
        {
            try {
                (void)lease.value();
            } catch (const base::InvariantFailure& failure) {
                EXPECT_STREQ(failure.what(), "active lease value");
                // Rethrowing lets the outer EXPECT_THROW check the type after the text has been
                // compared here.
                throw;
            }
        },
        base::InvariantFailure);
}

// One producer publishing and reclaiming, one consumer taking and dropping: every value is freed
// exactly once, and none on the consumer's thread.
TEST(MailboxStress, ValuesDieOnTheProducerSide) {
    std::vector<int> freed;
    std::vector<std::thread::id> threads;
    constexpr int publications = 20000;
    std::thread::id consumer_id;
    {
        auto [producer, consumer] = new_mailbox<Tracked>(engine_mailbox_slots);
        std::atomic<bool> done{false};
        std::thread consumer_thread([&consumer = consumer, &done, &consumer_id] {
            consumer_id = std::this_thread::get_id();
            std::optional<MailboxLease<Tracked>> held;
            while (!done.load()) {
                MailboxLease<Tracked> lease = consumer.take_newest();
                if (!lease.empty()) held = std::move(lease);  // the older lease parks here
            }
        });
        for (int id = 0; id < publications; ++id) {
            // Reclaiming before each publication gives parked slots back, so the consumer can go
            // on claiming them.
            producer.reclaim_parked();
            producer.publish(std::make_unique<Tracked>(id, &freed, &threads));
        }
        done.store(true);
        // The join makes consumer_id readable here without a race. It also means the consumer's
        // last held lease has been parked, ready for the reclaim that follows.
        consumer_thread.join();
        producer.reclaim_parked();
    }  // teardown frees what is still pending or parked, here on the producer's thread
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed.size(), static_cast<std::size_t>(publications));
    // After sorting, a repeated id would sit next to its twin; together with the size check this
    // shows that each id was recorded once.
    EXPECT_EQ(std::adjacent_find(freed.begin(), freed.end()), freed.end()) << "a value was freed twice";
    for (const auto& id : threads) ASSERT_NE(id, consumer_id);
}

}  // namespace
}  // namespace tarvel::sync
