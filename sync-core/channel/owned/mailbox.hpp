#pragma once
// A single-value hand-off from a non-real-time producer to the audio thread, whose consumer never
// blocks, allocates or frees. The newest published value wins. The consumer takes a value as a
// lease; dropping the lease parks the value in a slot, and the producer frees parked values later on
// its own thread, so every destructor of T runs on the producer side.
//
// Slots bound how many values the consumer holds at once (leased plus parked, not yet reclaimed):
// when every slot is busy the consumer keeps what it has until the producer reclaims.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "base-core/invariant.hpp"

namespace tarvel::sync {

// Every mailbox of the engine is created with this many slots.
inline constexpr std::size_t engine_mailbox_slots = 4;

// The slot count a request gives: 0 asks for the default 8; the 64-bit release mask caps it at 64.
constexpr std::size_t mailbox_slot_count(std::size_t requested) {
    return requested == 0 ? 8 : std::min<std::size_t>(requested, 64);
}

enum class PublishResult : std::uint8_t { ok, closed };

namespace detail {

template <typename T>
struct MailboxSlot {
    std::atomic<T*> parked{nullptr};
    // The slots whose busy bytes reclaiming this parked value frees; written by the consumer before
    // the value is parked, read by the producer after it took the value.
    std::atomic<std::uint64_t> release_mask{0};
    std::atomic<std::uint8_t> busy{0};
};

template <typename T>
struct MailboxShared {
    explicit MailboxShared(std::size_t count) : slot_count(count), slots(std::make_unique<MailboxSlot<T>[]>(count)) {}

    ~MailboxShared() {
        delete pending.exchange(nullptr);
        for (std::size_t i = 0; i < slot_count; ++i) delete slots[i].parked.exchange(nullptr);
    }

    void retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    const std::size_t slot_count;
    std::unique_ptr<MailboxSlot<T>[]> slots;
    std::atomic<T*> pending{nullptr};
    std::atomic<std::uint8_t> closed{0};
    std::atomic<std::uint64_t> references{2};  // the producer handle and the consumer handle
};

// Holds one counted reference on the shared record; moving hands it over.
template <typename T>
class MailboxReference {
public:
    MailboxReference() = default;
    explicit MailboxReference(MailboxShared<T>* shared) : shared_(shared) {}
    MailboxReference(MailboxReference&& other) noexcept : shared_(std::exchange(other.shared_, nullptr)) {}
    MailboxReference& operator=(MailboxReference&& other) noexcept {
        if (this != &other) {
            reset();
            shared_ = std::exchange(other.shared_, nullptr);
        }
        return *this;
    }
    ~MailboxReference() { reset(); }

    void reset() {
        if (shared_ != nullptr) std::exchange(shared_, nullptr)->release();
    }
    MailboxShared<T>* get() const { return shared_; }

private:
    MailboxShared<T>* shared_ = nullptr;
};

}  // namespace detail

template <typename T>
class MailboxConsumer;

// The consumer's hold on one taken value. Dropping it parks the value for the producer to free; an
// empty lease means nothing was taken.
template <typename T>
class MailboxLease {
public:
    MailboxLease() = default;
    MailboxLease(MailboxLease&& other) noexcept
        : mailbox_(std::move(other.mailbox_)), value_(std::exchange(other.value_, nullptr)), slot_(other.slot_) {}
    MailboxLease& operator=(MailboxLease&& other) noexcept {
        if (this != &other) {
            park();
            mailbox_ = std::move(other.mailbox_);
            value_ = std::exchange(other.value_, nullptr);
            slot_ = other.slot_;
        }
        return *this;
    }
    ~MailboxLease() { park(); }

    bool empty() const { return value_ == nullptr; }
    explicit operator bool() const { return !empty(); }

    // The leased value; asking an empty lease for it is a fault in the caller.
    T& value() const {
        if (value_ == nullptr) base::invariant_failure(base::invariant_text::active_lease);
        return *value_;
    }
    T* operator->() const { return &value(); }
    T& operator*() const { return value(); }

    std::size_t slot_index() const { return slot_; }

private:
    friend class MailboxConsumer<T>;
    MailboxLease(detail::MailboxShared<T>* shared, T* value, std::size_t slot)
        : mailbox_(shared), value_(value), slot_(slot) {
        shared->retain();
    }

    // Mask before value: the producer reads the mask only after it saw the parked value.
    void park() {
        T* value = std::exchange(value_, nullptr);
        if (value == nullptr) return;
        detail::MailboxSlot<T>& slot = mailbox_.get()->slots[slot_];
        slot.release_mask.store(std::uint64_t{1} << (slot_ % 64), std::memory_order_relaxed);
        slot.parked.store(value, std::memory_order_release);
        mailbox_.reset();
    }

    detail::MailboxReference<T> mailbox_;
    T* value_ = nullptr;
    std::size_t slot_ = 0;
};

// The producer end, held by a non-real-time thread; it alone frees values.
template <typename T>
class MailboxProducer {
public:
    MailboxProducer() = default;

    // Hands the value over; a value published earlier and never taken is freed here. A closed
    // mailbox frees the value at once and reports it, so the caller can say why.
    PublishResult publish(std::unique_ptr<T> value) {
        detail::MailboxShared<T>& shared = *shared_.get();
        if (shared.closed.load() != 0) return PublishResult::closed;
        delete shared.pending.exchange(value.release());
        return PublishResult::ok;
    }

    // Frees every value the consumer has parked and frees their slots; returns how many were freed.
    std::size_t reclaim_parked() {
        detail::MailboxShared<T>& shared = *shared_.get();
        std::size_t freed = 0;
        for (std::size_t i = 0; i < shared.slot_count; ++i) {
            T* value = shared.slots[i].parked.exchange(nullptr);
            if (value == nullptr) continue;
            const std::uint64_t mask = shared.slots[i].release_mask.load(std::memory_order_relaxed);
            delete value;
            ++freed;
            for (std::size_t j = 0; j < shared.slot_count; ++j) {
                if ((mask >> (j % 64)) & 1u) shared.slots[j].busy.store(0, std::memory_order_release);
            }
        }
        return freed;
    }

    bool closed() const { return shared_.get()->closed.load() != 0; }
    std::size_t slot_count() const { return shared_.get()->slot_count; }
    bool has_pending() const { return shared_.get()->pending.load() != nullptr; }

private:
    template <typename U>
    friend std::pair<MailboxProducer<U>, MailboxConsumer<U>> new_mailbox(std::size_t);
    explicit MailboxProducer(detail::MailboxShared<T>* shared) : shared_(shared) {}

    detail::MailboxReference<T> shared_;
};

// The consumer end, held by the audio thread: wait-free, allocation-free, never frees a value.
// Dropping it closes the mailbox, so later publications fail.
template <typename T>
class MailboxConsumer {
public:
    MailboxConsumer() = default;
    MailboxConsumer(MailboxConsumer&&) noexcept = default;
    MailboxConsumer& operator=(MailboxConsumer&& other) noexcept {
        if (this != &other) {
            close();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    ~MailboxConsumer() { close(); }

    // The newest published value, or an empty lease when nothing is pending, the mailbox is closed
    // or every slot is busy (the pending value then waits for a reclaim).
    MailboxLease<T> take_newest() {
        detail::MailboxShared<T>* shared = shared_.get();
        if (shared == nullptr || shared->closed.load() != 0) return {};
        for (std::size_t i = 0; i < shared->slot_count; ++i) {
            std::uint8_t expected = 0;
            if (!shared->slots[i].busy.compare_exchange_strong(expected, 1)) continue;
            T* value = shared->pending.exchange(nullptr);
            if (value != nullptr) return MailboxLease<T>(shared, value, i);
            shared->slots[i].busy.store(0, std::memory_order_release);
            return {};
        }
        return {};
    }

    // Marks the consumer side gone and gives up this handle's reference.
    void close() {
        if (shared_.get() == nullptr) return;
        shared_.get()->closed.store(1);
        shared_.reset();
    }

private:
    template <typename U>
    friend std::pair<MailboxProducer<U>, MailboxConsumer<U>> new_mailbox(std::size_t);
    explicit MailboxConsumer(detail::MailboxShared<T>* shared) : shared_(shared) {}

    detail::MailboxReference<T> shared_;
};

// A new mailbox with the slot count rule applied, all slots free, nothing pending, not closed.
template <typename T>
std::pair<MailboxProducer<T>, MailboxConsumer<T>> new_mailbox(std::size_t requested_slots) {
    auto* shared = new detail::MailboxShared<T>(mailbox_slot_count(requested_slots));
    return {MailboxProducer<T>(shared), MailboxConsumer<T>(shared)};
}

}  // namespace tarvel::sync
