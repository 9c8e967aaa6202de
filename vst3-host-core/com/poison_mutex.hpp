#pragma once
// A mutex that remembers a holder which left by an exception. A plug-in call that failed half-way
// may have left the guarded state inconsistent; later holders see the mark and answer with an error
// or an empty result instead of trusting that state.

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

namespace tarvel::vst3host {

class PoisonMutex {
public:
    // Held lock. `poisoned()` tells whether an earlier holder left by an exception.
    class Guard {
    public:
        Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)), entry_(other.entry_) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (mutex_ == nullptr) return;
            if (std::uncaught_exceptions() > entry_) mutex_->poisoned_.store(true, std::memory_order_relaxed);
            mutex_->mutex_.unlock();
        }
        [[nodiscard]] bool poisoned() const { return mutex_->poisoned_.load(std::memory_order_relaxed); }

    private:
        friend class PoisonMutex;
        explicit Guard(PoisonMutex& mutex) : mutex_(&mutex), entry_(std::uncaught_exceptions()) {}
        PoisonMutex* mutex_;
        int entry_;
    };

    [[nodiscard]] Guard lock() {
        mutex_.lock();
        return Guard(*this);
    }
    // Never waits: empty when another thread holds the lock.
    [[nodiscard]] std::optional<Guard> try_lock() {
        if (!mutex_.try_lock()) return std::nullopt;
        return Guard(*this);
    }
    [[nodiscard]] bool poisoned() const { return poisoned_.load(std::memory_order_relaxed); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
};

// The poison mark without the mutual exclusion, for objects that another lock already covers (the
// per-block lists, reached only under the instance's lock or inside `process`): the audio thread
// then takes no lock for them, and a holder that left by an exception still marks the object.
class PoisonMark {
public:
    class Guard {
    public:
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (std::uncaught_exceptions() > entry_) mark_->poisoned_.store(true, std::memory_order_relaxed);
        }
        [[nodiscard]] bool poisoned() const { return mark_->poisoned_.load(std::memory_order_relaxed); }

    private:
        friend class PoisonMark;
        explicit Guard(PoisonMark& mark) : mark_(&mark), entry_(std::uncaught_exceptions()) {}
        PoisonMark* mark_;
        int entry_;
    };

    [[nodiscard]] Guard lock() { return Guard(*this); }
    [[nodiscard]] bool poisoned() const { return poisoned_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> poisoned_{false};
};

}  // namespace tarvel::vst3host
