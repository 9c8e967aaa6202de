#pragma once
// A blocking channel between ordinary threads (never the audio thread): a rendezvous (capacity 0:
// the sender waits until its value is taken), a bounded queue, or an unbounded one. When every
// sender is gone a receiver learns it, which is how a caller tells "no reply yet" from "the worker
// vanished"; when the receiver is gone a send gives its value back.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tarvel::sync {

enum class ReceiveStatus : std::uint8_t { value, empty, timed_out, disconnected };

template <typename T>
struct Received {
    ReceiveStatus status = ReceiveStatus::empty;
    std::optional<T> value;
};

namespace detail {

template <typename T>
struct ChannelState {
    explicit ChannelState(std::optional<std::size_t> capacity_) : capacity(capacity_) {}

    bool full() const { return capacity && *capacity > 0 && queue.size() >= *capacity; }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<T> queue;
    const std::optional<std::size_t> capacity;  // none: unbounded; 0: rendezvous
    std::size_t senders = 1;
    bool receiver_alive = true;
    std::uint64_t sent = 0;   // values ever queued
    std::uint64_t taken = 0;  // values ever taken by the receiver
};

}  // namespace detail

template <typename T>
class Receiver;
template <typename T>
class Sender;
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::optional<std::size_t> capacity);

// A sending end; copies are further senders of the same channel.
template <typename T>
class Sender {
public:
    Sender(const Sender& other) : state_(other.state_) {
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        --state_->senders;
        state_->changed.notify_all();
    }

    // Blocks while the channel is full (or, for a rendezvous, until the value is taken); gives the
    // value back when the receiver is gone.
    std::expected<void, T> send(T value) {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return !state_->receiver_alive || !state_->full(); });
        if (!state_->receiver_alive) return std::unexpected(std::move(value));
        state_->queue.push_back(std::move(value));
        const std::uint64_t ticket = ++state_->sent;
        state_->changed.notify_all();
        if (state_->capacity == std::optional<std::size_t>{0}) {
            state_->changed.wait(lock, [&] { return state_->taken >= ticket || !state_->receiver_alive; });
        }
        return {};
    }

private:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::ChannelState<T>> state_;

    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::optional<std::size_t>);
};

// The one receiving end.
template <typename T>
class Receiver {
public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        state_->changed.notify_all();
    }

    // A value if one is queued, else empty, or disconnected once every sender is gone.
    Received<T> try_receive() {
        std::lock_guard lock(state_->mutex);
        return take_locked();
    }

    // Waits up to `timeout` for a value.
    template <typename Rep, typename Period>
    Received<T> receive_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(state_->mutex);
        const bool ready =
            state_->changed.wait_for(lock, timeout, [&] { return !state_->queue.empty() || state_->senders == 0; });
        if (!ready) return {ReceiveStatus::timed_out, std::nullopt};
        return take_locked();
    }

    // Waits for a value; none once every sender is gone and nothing is queued.
    std::optional<T> receive() {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return take_locked().value;
    }

private:
    Received<T> take_locked() {
        if (state_->queue.empty()) {
            return {state_->senders == 0 ? ReceiveStatus::disconnected : ReceiveStatus::empty, std::nullopt};
        }
        Received<T> received{ReceiveStatus::value, std::move(state_->queue.front())};
        state_->queue.pop_front();
        ++state_->taken;
        state_->changed.notify_all();
        return received;
    }

    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::optional<std::size_t>);
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::ChannelState<T>> state_;
};

// A channel of the given capacity: 0 is a rendezvous, none is unbounded.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::optional<std::size_t> capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tarvel::sync
