#pragma once
// The three slots a view shares with the host bridge (which keeps a weak entry, so terminating the
// plug-in can detach every live view): the host's frame, the attachment and the host timer, each
// under a lock of its own; no two are ever held together, and an attachment is closed only after it
// has left its slot.

#include <memory>
#include <optional>

#include "plugin-kit/editor/view_attachment.hpp"
#include "vst3-abi/editor.hpp"
#include "vst3-host-core/com/host_object.hpp"
#include "vst3-host-core/com/poison_mutex.hpp"

namespace tarvel::vst {

class HostBridge;

// A timer handler registered with the frame's run loop, both held with a reference.
struct HostTimer {
    vst3host::ComPtr<vst3::IRunLoop> run_loop;
    vst3host::ComPtr<vst3::ITimerHandler> handler;
};

class ViewState {
public:
    ViewState() = default;
    ViewState(const ViewState&) = delete;
    ViewState& operator=(const ViewState&) = delete;
    ~ViewState();

    vst3host::PoisonMutex frame_lock;
    vst3host::ComPtr<vst3::IPlugFrame> frame;
    vst3host::PoisonMutex attachment_lock;
    std::unique_ptr<ViewAttachment> attachment;
    vst3host::PoisonMutex timer_lock;
    std::optional<HostTimer> timer;
};

// True when the attachment slot holds one; false when its lock is poisoned.
[[nodiscard]] bool is_view_attached(ViewState& view);
[[nodiscard]] vst3host::ComPtr<vst3::IPlugFrame> view_frame(ViewState& view);
// False (and the frame released) when the lock is poisoned.
[[nodiscard]] bool set_view_frame(ViewState& view, vst3host::ComPtr<vst3::IPlugFrame> frame);
void release_view_frame(ViewState& view);

// Registers `handler` at `period_ms` with the frame's run loop; none when the frame has no run loop
// or the registration fails.
[[nodiscard]] std::optional<HostTimer> register_host_timer(vst3::IPlugFrame& frame,
                                                           vst3host::ComPtr<vst3::ITimerHandler> handler,
                                                           std::uint64_t period_ms);
// Stores the pair; a previous one is unregistered and released.
void store_host_timer(ViewState& view, HostTimer timer);
void unregister_host_timer(ViewState& view);

// Unregisters the host timer, takes the attachment out of its slot and closes it after the slot's
// lock is released.
void detach_view(ViewState& view);

// After an attach, and after setFrame while attached: a window attachment's frame tick, or in
// surface mode the bridge's flush timer, registered at 16 ms with the current frame's run loop.
void update_host_timer(ViewState& view, const std::shared_ptr<HostBridge>& bridge, bool surface_mode);

}  // namespace tarvel::vst
