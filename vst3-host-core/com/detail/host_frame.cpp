/*
 * Serves a plug-in editor's requests for resizing, timers and descriptor events, and delivers
 * those timers and events back to its handlers. Registrations live under one mutex and the resize
 * callback under another. Handlers are called from snapshots taken under the lock and used after
 * it is freed, so a handler may register or unregister from inside its own call. close() sets a
 * flag that stops resizing, new registrations and firing; the handler references stay until the
 * two release methods drop them.
 */
#include "vst3-host-core/com/host_frame.hpp"

#include <algorithm>
#include <limits>

namespace tarvel::vst3host {
namespace {

// right - left with saturation at the 32-bit bounds, at least 1.
std::uint32_t extent(std::int32_t low, std::int32_t high) {
    // Subtracting in 64 bits avoids overflow: from -2147483648 to 2147483647 saturates at
    // 2147483647, and a reversed edge pair such as 10 to 4 gives -6 and ends as 1.
    const std::int64_t difference = std::clamp<std::int64_t>(
        std::int64_t{high} - low, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    return static_cast<std::uint32_t>(std::max<std::int64_t>(difference, 1));
}

// Clamping comes before narrowing, so a huge request ends at the maximum instead of wrapping to a
// small interval.
std::uint32_t clamp_interval(vst3::TimerInterval milliseconds) {
    return static_cast<std::uint32_t>(
        std::clamp<vst3::TimerInterval>(milliseconds, min_timer_interval_ms, max_timer_interval_ms));
}

}  // namespace

ComPtr<HostFrame> HostFrame::create(ResizeCallback on_resize, DescriptorHandlers handlers) {
    return ComPtr<HostFrame>::adopt(new HostFrame(std::move(on_resize), handlers));
}

HostFrame::~HostFrame() = default;

vst3::tresult HostFrame::resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) {
    if (newSize == nullptr) return vst3::kInvalidArgument;
    try {
        const std::uint32_t width = extent(newSize->left, newSize->right);
        const std::uint32_t height = extent(newSize->top, newSize->bottom);
        // After close the view has been removed: resizing it now would call into a detached view.
        if (closed()) return vst3::kResultFalse;
        {
            std::optional<ResizeCallback> taken;
            {
                std::lock_guard lock(callback_mutex_);
                // A plain move would leave the optional engaged with a moved-from callback; the
                // exchange is what makes the slot read as empty to a nested request.
                taken = std::exchange(callback_, std::nullopt);
            }
            // Run outside the lock: a resize request made from inside the callback finds the slot
            // empty and only resizes the view.
            if (taken) {
                bool ok = false;
                // A callback that throws counts as one that refused the size.
                try {
                    ok = (*taken)(width, height);
                } catch (...) {
                    ok = false;
                }
                if (!ok) return vst3::kInternalError;
                std::lock_guard lock(callback_mutex_);
                // The callback goes back only if close() has not begun and no other one took the
                // slot. Because close() sets its flag before taking this mutex, it either is
                // noticed here or finds the restored callback and drops it.
                if (!closed() && !callback_) callback_ = std::move(taken);
            }
        }
        if (view != nullptr) {
            // The casts cannot overflow, since extent() returns at most the largest signed 32-bit
            // value.
            vst3::ViewRect rect{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
            view->onSize(&rect);
        }
        return vst3::kResultOk;
    } catch (...) {
        return vst3::kInternalError;
    }
}

vst3::tresult HostFrame::registerEventHandler(vst3::IEventHandler* handler, vst3::FileDescriptor fd) {
    if (handlers_policy_ == DescriptorHandlers::refused) return vst3::kNotImplemented;
    if (closed()) return vst3::kResultFalse;
    if (handler == nullptr || fd < 0) return vst3::kInvalidArgument;
    try {
        // adopt() takes over a reference without adding one, so the frame's own reference is added
        // first. If anything later fails, `held` gives it back.
        handler->addRef();
        auto held = ComPtr<vst3::IEventHandler>::adopt(handler);
        std::lock_guard lock(registry_mutex_);
        // The frame may have closed while this call waited for the lock. Without the second check
        // a handler could enter the list after release_descriptor_handlers had emptied it. `held`
        // was declared before the guard, so on this return it is released after unlocking.
        if (closed()) return vst3::kResultFalse;
        descriptors_.push_back({std::move(held), handler, fd});
        return vst3::kResultOk;
    } catch (...) {
        return vst3::kInternalError;
    }
}

vst3::tresult HostFrame::unregisterEventHandler(vst3::IEventHandler* handler) {
    if (handlers_policy_ == DescriptorHandlers::refused) return vst3::kNotImplemented;
    if (handler == nullptr) return vst3::kInvalidArgument;
    std::vector<DescriptorEntry> removed;
    {
        std::lock_guard lock(registry_mutex_);
        // One handler may wait on several descriptors: all of its registrations go.
        for (auto it = descriptors_.begin(); it != descriptors_.end();) {
            if (it->identity == handler) {
                removed.push_back(std::move(*it));
                it = descriptors_.erase(it);
            } else {
                ++it;
            }
        }
    }
    return vst3::kResultOk;  // `removed` releases its references outside the lock
}

vst3::tresult HostFrame::registerTimer(vst3::ITimerHandler* handler, vst3::TimerInterval milliseconds) {
    if (closed()) return vst3::kResultFalse;
    if (handler == nullptr) return vst3::kInvalidArgument;
    try {
        handler->addRef();
        auto held = ComPtr<vst3::ITimerHandler>::adopt(handler);
        const std::uint32_t interval = clamp_interval(milliseconds);
        std::lock_guard lock(registry_mutex_);
        if (closed()) return vst3::kResultFalse;
        // A timer handler has at most one entry, unlike a descriptor handler. Registering again
        // changes only the interval and keeps the last firing time: set at 0 ms with 100 ms, then
        // again at 50 ms with 60 ms, it is due at 60 ms, not 110.
        const auto it = std::ranges::find(timers_, static_cast<const void*>(handler), &TimerEntry::identity);
        if (it != timers_.end()) {
            it->interval_ms = interval;  // `held` goes: the entry keeps its own reference
        } else {
            // Starting the clock at registration makes the first firing come one full interval
            // later.
            timers_.push_back({std::move(held), handler, interval, std::chrono::steady_clock::now()});
        }
        return vst3::kResultOk;
    } catch (...) {
        return vst3::kInternalError;
    }
}

// Unregistering a handler that is not in the list also succeeds. The entry is moved out so that
// its reference is released after the lock is freed.
vst3::tresult HostFrame::unregisterTimer(vst3::ITimerHandler* handler) {
    if (handler == nullptr) return vst3::kInvalidArgument;
    std::optional<TimerEntry> removed;
    {
        std::lock_guard lock(registry_mutex_);
        const auto it = std::ranges::find(timers_, static_cast<const void*>(handler), &TimerEntry::identity);
        if (it != timers_.end()) {
            removed = std::move(*it);
            timers_.erase(it);
        }
    }
    return vst3::kResultOk;
}

void HostFrame::close() {
    // The flag comes first, so calls that start from here on are turned away before the callback
    // slot is emptied.
    closed_.store(true, std::memory_order_release);
    // Declared before the guard, so whatever the callback holds is destroyed after the mutex is
    // free.
    std::optional<ResizeCallback> dropped;
    std::lock_guard lock(callback_mutex_);
    dropped = std::exchange(callback_, std::nullopt);
}

bool HostFrame::has_timers() {
    if (closed()) return false;
    std::lock_guard lock(registry_mutex_);
    return !timers_.empty();
}

std::optional<std::uint32_t> HostFrame::next_timer_interval() {
    if (closed()) return std::nullopt;
    std::lock_guard lock(registry_mutex_);
    // Taking the minimum of an empty range is undefined, so this check must come first.
    if (timers_.empty()) return std::nullopt;
    return std::ranges::min(timers_, {}, &TimerEntry::interval_ms).interval_ms;
}

// The identity is only compared, never dereferenced, so it may be the address of a handler that is
// no longer registered.
bool HostFrame::timer_registered(const void* identity) {
    std::lock_guard lock(registry_mutex_);
    return std::ranges::find(timers_, identity, &TimerEntry::identity) != timers_.end();
}

// The references in the snapshot keep each handler alive even if it unregisters itself during
// onTimer().
void HostFrame::fire_snapshot(std::vector<std::pair<const void*, ComPtr<vst3::ITimerHandler>>> snapshot) {
    for (auto& [identity, handler] : snapshot) {
        if (closed()) return;  // the rest of the snapshot releases its references on return
        // A handler unregistered by an earlier one in this round is not called.
        if (timer_registered(identity)) handler->onTimer();
        // Drops the reference as soon as this handler's turn is over, not at the end of the round.
        handler.reset();
    }
}

// Fires every registered timer whatever its interval, and leaves the due times of fire_due_timers
// unchanged.
void HostFrame::fire_timers() {
    if (closed()) return;
    std::vector<std::pair<const void*, ComPtr<vst3::ITimerHandler>>> snapshot;
    {
        std::lock_guard lock(registry_mutex_);
        snapshot.reserve(timers_.size());
        for (const TimerEntry& entry : timers_) snapshot.emplace_back(entry.identity, entry.handler);
    }
    fire_snapshot(std::move(snapshot));
}

void HostFrame::fire_due_timers(std::chrono::steady_clock::time_point now) {
    if (closed()) return;
    std::vector<std::pair<const void*, ComPtr<vst3::ITimerHandler>>> snapshot;
    {
        std::lock_guard lock(registry_mutex_);
        for (TimerEntry& entry : timers_) {
            if (now - entry.last_fired < std::chrono::milliseconds(entry.interval_ms)) continue;
            // The next interval counts from now, so missed firings are not made up: a 20 ms timer
            // last fired at 0 and served at 70 fires once and is next due at 90.
            entry.last_fired = now;
            snapshot.emplace_back(entry.identity, entry.handler);
        }
    }
    fire_snapshot(std::move(snapshot));
}

// Uses the same sum as fire_due_timers, so a timer is ready at exactly the time returned. Timers
// last fired at 0 and 30 ms with intervals of 50 and 10 ms give 40. An overdue timer gives a time
// in the past.
std::optional<std::chrono::steady_clock::time_point> HostFrame::next_timer_due() {
    if (closed()) return std::nullopt;
    std::lock_guard lock(registry_mutex_);
    std::optional<std::chrono::steady_clock::time_point> due;
    for (const TimerEntry& entry : timers_) {
        const auto at = entry.last_fired + std::chrono::milliseconds(entry.interval_ms);
        if (!due || at < *due) due = at;
    }
    return due;
}

void HostFrame::release_timer_handlers() {
    std::vector<TimerEntry> taken;
    std::lock_guard lock(registry_mutex_);
    taken.swap(timers_);
    // `taken` is destroyed after the guard: declared first, destroyed last.
}

// Lists one descriptor per registration: a descriptor on which two handlers wait appears twice,
// while a single fire_descriptor call reaches both.
std::vector<vst3::FileDescriptor> HostFrame::handler_descriptors() {
    std::lock_guard lock(registry_mutex_);
    std::vector<vst3::FileDescriptor> fds;
    for (const DescriptorEntry& entry : descriptors_) fds.push_back(entry.fd);
    return fds;
}

void HostFrame::fire_descriptor(vst3::FileDescriptor fd) {
    if (closed()) return;
    std::vector<std::pair<const void*, ComPtr<vst3::IEventHandler>>> snapshot;
    {
        std::lock_guard lock(registry_mutex_);
        for (const DescriptorEntry& entry : descriptors_) {
            if (entry.fd == fd) snapshot.emplace_back(entry.identity, entry.handler);
        }
    }
    for (auto& [identity, handler] : snapshot) {
        if (closed()) return;
        bool still = false;
        {
            std::lock_guard lock(registry_mutex_);
            // Both fields must match, because an earlier handler in this round may have
            // unregistered this one or moved it to another descriptor.
            still = std::ranges::any_of(descriptors_,
                                        [&](const DescriptorEntry& e) { return e.identity == identity && e.fd == fd; });
        }
        if (still) handler->onFDIsSet(fd);
    }
}

void HostFrame::release_descriptor_handlers() {
    // Declared before the guard, so the references go after unlocking; a handler destroyed here
    // can then still call unregisterEventHandler.
    std::vector<DescriptorEntry> taken;
    std::lock_guard lock(registry_mutex_);
    taken.swap(descriptors_);
}

// Reports the intervals after clamping, which may differ from what the plug-in asked for.
std::vector<std::uint32_t> HostFrame::timer_intervals() {
    std::lock_guard lock(registry_mutex_);
    std::vector<std::uint32_t> out;
    for (const TimerEntry& entry : timers_) out.push_back(entry.interval_ms);
    return out;
}

}  // namespace tarvel::vst3host
