#include "plugin-kit/editor/detail/editor_timers.hpp"

#include "plugin-kit/editor/child_window.hpp"

namespace tarvel::vst {

// A timer callback returns nothing to report a fault with; a fault must still never unwind into the
// host's run loop.
void EditorTimer::onTimer() {
    try {
        flush_host_notifications(*bridge_);
    } catch (...) {}
}

void FrameTimer::onTimer() {
    try {
        slot_->fire();
    } catch (...) {}
}

vst3host::ComPtr<vst3::ITimerHandler> new_editor_timer(std::shared_ptr<HostBridge> bridge) {
    return vst3host::ComPtr<vst3::ITimerHandler>::adopt(new EditorTimer(std::move(bridge)));
}

vst3host::ComPtr<vst3::ITimerHandler> new_frame_timer(std::shared_ptr<ChildTimerSlot> slot) {
    return vst3host::ComPtr<vst3::ITimerHandler>::adopt(new FrameTimer(std::move(slot)));
}

}  // namespace tarvel::vst
