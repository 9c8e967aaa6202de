/*
 * Carries parameter edits and change notices to the host's component handler, either at once or
 * through a bounded queue that flush_host_notifications empties in posting order. The handler, the
 * queue and the list of views each have their own lock. No function here holds two of them, and
 * edits are delivered with none held, so a host that calls back into the bridge does not block on
 * them. After close_host_bridge, posts are dropped until the bridge is reopened.
 */
#include "plugin-kit/editor/host_bridge.hpp"

#include <utility>

#include "plugin-kit/editor/detail/view_state.hpp"

namespace tarvel::vst {

std::shared_ptr<HostBridge> new_host_bridge() { return std::make_shared<HostBridge>(); }

// The references are weak, so the bridge does not keep views alive; expired entries are swept at
// each registration.
void register_view_state(HostBridge& bridge, const std::shared_ptr<ViewState>& view) {
    auto guard = bridge.views_lock_.lock();
    if (guard.poisoned()) return;
    std::erase_if(bridge.views_, [](const std::weak_ptr<ViewState>& entry) { return entry.expired(); });
    bridge.views_.push_back(view);
}

// Null, or any handler while the bridge is closed, empties the slot and still returns 0.
int set_component_handler(HostBridge& bridge, vst3::IComponentHandler* handler) {
    vst3host::ComPtr<vst3::IComponentHandler> fresh;
    if (handler != nullptr && !bridge.closed()) {
        handler->addRef();
        fresh = vst3host::ComPtr<vst3::IComponentHandler>::adopt(handler);
    }
    // Declared outside the locked block so that the old handler is released, which may run host
    // code, after the lock is dropped.
    vst3host::ComPtr<vst3::IComponentHandler> previous;
    {
        auto guard = bridge.handler_lock_.lock();
        if (guard.poisoned()) return 1;  // `fresh` is released on the way out
        previous = std::exchange(bridge.handler_, std::move(fresh));
    }
    return 0;
}

namespace {

vst3host::ComPtr<vst3::IComponentHandler> current_handler(vst3host::PoisonMutex& lock,
                                                          const vst3host::ComPtr<vst3::IComponentHandler>& slot) {
    auto guard = lock.lock();
    if (guard.poisoned()) return {};
    return slot;
}

}  // namespace

void post_host_notification(HostBridge& bridge, bool direct, const HostNotification& notification) {
    if (bridge.closed()) return;
    if (direct) {
        const auto handler = current_handler(bridge.handler_lock_, bridge.handler_);
        if (handler) deliver_host_notification(*handler, notification);
        return;
    }
    auto guard = bridge.queue_lock_.lock();
    if (guard.poisoned()) return;
    if (bridge.queue_.size() >= max_queued_notifications) bridge.queue_.pop_front();
    bridge.queue_.push_back(notification);
}

void deliver_host_notification(vst3::IComponentHandler& handler, const HostNotification& n) {
    switch (n.kind) {
        case HostNotification::begin_edit:
            handler.beginEdit(n.parameter_id);
            break;
        case HostNotification::perform_edit:
            handler.performEdit(n.parameter_id, n.value);
            break;
        case HostNotification::end_edit:
            handler.endEdit(n.parameter_id);
            break;
        case HostNotification::values_changed:
            handler.restartComponent(vst3::kParamValuesChanged);
            break;
        default:
            break;
    }
}

void flush_host_notifications(HostBridge& bridge) {
    std::deque<HostNotification> taken;
    {
        auto guard = bridge.queue_lock_.lock();
        if (guard.poisoned()) return;
        // Posts made during delivery land in the emptied queue and wait for the next flush. What
        // was taken is lost if there is no handler.
        taken.swap(bridge.queue_);
    }
    if (taken.empty() || bridge.closed()) return;
    const auto handler = current_handler(bridge.handler_lock_, bridge.handler_);
    if (!handler) return;
    for (const HostNotification& n : taken) {
        // Checked before each entry because a handler call may itself close the bridge.
        if (bridge.closed()) break;
        deliver_host_notification(*handler, n);
    }
}

void close_host_bridge(HostBridge& bridge) {
    // Set first, so that whatever the views post while they are being detached is dropped.
    bridge.closed_.store(true, std::memory_order_relaxed);
    std::vector<std::shared_ptr<ViewState>> live;
    {
        auto guard = bridge.views_lock_.lock();
        if (!guard.poisoned()) {
            for (const auto& entry : bridge.views_) {
                if (auto view = entry.lock()) live.push_back(std::move(view));
            }
        }
        bridge.views_.clear();
    }
    // Detaching can wait for an editor thread, so it runs without the views lock.
    for (const auto& view : live) {
        detach_view(*view);
        release_view_frame(*view);
    }
    {
        auto guard = bridge.queue_lock_.lock();
        bridge.queue_.clear();
    }
    vst3host::ComPtr<vst3::IComponentHandler> handler;
    {
        auto guard = bridge.handler_lock_.lock();
        handler = std::move(bridge.handler_);
    }
}

}  // namespace tarvel::vst
