#pragma once
// The one record through which the plug-in's editor talks back to the host: the host's component
// handler, a queue of notifications that an editor thread of our own may not deliver itself, the
// live editor views (so that terminating the plug-in can detach them), and the closed flag that shuts
// the editor off between terminate and the next initialize. The three locks are never held together
// and no host call is made under any of them.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "vst3-abi/host.hpp"
#include "vst3-host-core/com/host_object.hpp"
#include "vst3-host-core/com/poison_mutex.hpp"

namespace tarvel::vst {

class ViewState;

// A Volume edit (always parameter 0) or the signal that parameter values changed after a document
// change.
struct HostNotification {
    enum Kind : std::uint32_t { begin_edit = 0, perform_edit = 1, end_edit = 2, values_changed = 3 };
    std::uint32_t kind = begin_edit;
    std::uint32_t parameter_id = 0;
    double value = 0.0;  // perform edit only
    friend bool operator==(const HostNotification&, const HostNotification&) = default;
};

// The queue never holds more than this; a full queue loses its oldest entry, never the newest.
inline constexpr std::size_t max_queued_notifications = 4096;

class HostBridge {
public:
    HostBridge() = default;
    HostBridge(const HostBridge&) = delete;
    HostBridge& operator=(const HostBridge&) = delete;

    [[nodiscard]] bool closed() const { return closed_.load(std::memory_order_relaxed); }
    // Cleared by initialize; the views detached while closed stay detached until attached again.
    void reopen() { closed_.store(false, std::memory_order_relaxed); }

private:
    friend void register_view_state(HostBridge&, const std::shared_ptr<ViewState>&);
    friend int set_component_handler(HostBridge&, vst3::IComponentHandler*);
    friend void post_host_notification(HostBridge&, bool, const HostNotification&);
    friend void flush_host_notifications(HostBridge&);
    friend void close_host_bridge(HostBridge&);
    friend struct HostBridgeProbe;

    vst3host::PoisonMutex views_lock_;
    std::vector<std::weak_ptr<ViewState>> views_;
    vst3host::PoisonMutex handler_lock_;
    vst3host::ComPtr<vst3::IComponentHandler> handler_;
    vst3host::PoisonMutex queue_lock_;
    std::deque<HostNotification> queue_;
    std::atomic<bool> closed_{false};
};

[[nodiscard]] std::shared_ptr<HostBridge> new_host_bridge();

// Called by createView: dead entries are pruned, the new view state appended.
void register_view_state(HostBridge& bridge, const std::shared_ptr<ViewState>& view);

// The body of setComponentHandler: 0 when stored (a closed bridge stores none), 1 when the lock is
// poisoned.
int set_component_handler(HostBridge& bridge, vst3::IComponentHandler* handler);

// Direct: delivered now on the calling thread (a host thread, never inside an editor pass).
// Queued: appended for the next flush on a host thread.
void post_host_notification(HostBridge& bridge, bool direct, const HostNotification& notification);

void deliver_host_notification(vst3::IComponentHandler& handler, const HostNotification& notification);

// Delivers the queued notifications in order on the calling host thread; after close it only
// empties the queue.
void flush_host_notifications(HostBridge& bridge);

// Terminate and the final release: every live view detached (surface threads joined), the queue
// emptied, the handler released.
void close_host_bridge(HostBridge& bridge);

}  // namespace tarvel::vst
