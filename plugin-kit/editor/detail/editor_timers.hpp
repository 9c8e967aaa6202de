#pragma once
// The two timer handlers the editor registers with the host's run loop: the bridge's flush timer (a
// surface-mode view's notifications reach the host on the host's thread through it) and the window's
// frame tick (Linux gives a child window no timer of its own, so the host's run loop paces frames).

#include <memory>

#include "plugin-kit/editor/host_bridge.hpp"
#include "vst3-abi/editor.hpp"
#include "vst3-host-core/com/host_object.hpp"

namespace tarvel::vst {

class ChildTimerSlot;

// onTimer flushes the bridge's queued notifications.
class EditorTimer final : public vst3host::HostObject<EditorTimer, vst3::ITimerHandler> {
public:
    explicit EditorTimer(std::shared_ptr<HostBridge> bridge) : bridge_(std::move(bridge)) {}
    void onTimer() override;

private:
    std::shared_ptr<HostBridge> bridge_;
};

// onTimer fires the child window's tick, if it is still armed.
class FrameTimer final : public vst3host::HostObject<FrameTimer, vst3::ITimerHandler> {
public:
    explicit FrameTimer(std::shared_ptr<ChildTimerSlot> slot) : slot_(std::move(slot)) {}
    void onTimer() override;

private:
    std::shared_ptr<ChildTimerSlot> slot_;
};

[[nodiscard]] vst3host::ComPtr<vst3::ITimerHandler> new_editor_timer(std::shared_ptr<HostBridge> bridge);
[[nodiscard]] vst3host::ComPtr<vst3::ITimerHandler> new_frame_timer(std::shared_ptr<ChildTimerSlot> slot);

}  // namespace tarvel::vst
