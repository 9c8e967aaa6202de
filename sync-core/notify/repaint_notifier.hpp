#pragma once
// The one way worker threads wake the interface: a shared slot holding the UI's wake callback under
// a reader-writer lock. Workers (session, file jobs, audio output, meter) call notify_repaint after
// they leave a result; the window layer installs the callback, replacing an earlier one. It lives
// this low because those workers sit below the application that creates it.

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace tarvel::sync {

class RepaintNotifier {
public:
    // A new, empty slot; copies share it.
    RepaintNotifier() : slot_(std::make_shared<Slot>()) {}

    // Installs the wake callback under the write lock, replacing any earlier one.
    void install(std::function<void()> wake) const {
        std::unique_lock lock(slot_->mutex);
        slot_->wake = std::move(wake);
    }

    // Calls the installed callback, if any, under the read lock; the lock is held only for it.
    void notify() const {
        std::shared_lock lock(slot_->mutex);
        if (slot_->wake) slot_->wake();
    }

private:
    struct Slot {
        std::shared_mutex mutex;
        std::function<void()> wake;
    };
    std::shared_ptr<Slot> slot_;
};

inline void notify_repaint(const RepaintNotifier& notifier) { notifier.notify(); }

}  // namespace tarvel::sync
