#pragma once
// Window mode: the editor drawn into its own child of the host's X window, one pass per tick of the
// host's run loop when something asks for it. Everything runs on the host's UI thread; the tick only
// tries its locks (a tick that finds one taken is skipped), and host calls of a pass are made after
// the tick has let go of them.

#include <chrono>
#include <memory>
#include <optional>

#include "plugin-kit/editor/child_window.hpp"
#include "plugin-kit/editor/editor_pass.hpp"
#include "plugin-kit/editor/view_attachment.hpp"

namespace tarvel::vst {

struct WindowFrameState {
    WindowFrameState(ViewAppAdapter adapter, std::uint32_t width, std::uint32_t height, float scale);
    WindowFrameState(WindowFrameState&&) = default;
    WindowFrameState& operator=(WindowFrameState&&) = delete;
    ~WindowFrameState();  // the pass state goes back to the adapter's keeper

    std::unique_ptr<EditorPassState> pass;
    std::chrono::steady_clock::time_point start;
    std::optional<std::chrono::steady_clock::time_point> deadline = start;
    ViewAppAdapter adapter;
    std::uint32_t width;
    std::uint32_t height;
    float scale;
    bool focused = true;
    bool painted = false;
};

struct SharedChildWindow {
    vst3host::PoisonMutex lock;
    std::optional<ChildWindow> window;
};

struct SharedFrameState {
    explicit SharedFrameState(WindowFrameState state) : state(std::move(state)) {}
    vst3host::PoisonMutex lock;
    WindowFrameState state;
};

// A child of `parent` of width × height physical pixels with its frame tick armed at 16 ms; null
// when the size or scale is unusable or the window cannot be made.
[[nodiscard]] std::unique_ptr<ViewAttachment> attach_window_view(ViewAppAdapter adapter, std::uint64_t parent,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 float scale);

// One tick: events drained, and a pass when the repaint rule asks for one.
void run_view_frame(const std::weak_ptr<SharedChildWindow>& window, const std::weak_ptr<SharedFrameState>& frame);

// Scale clamped to 0.5..4.0; 1.0 when not finite.
[[nodiscard]] float clamp_scale(float scale);

}  // namespace tarvel::vst
