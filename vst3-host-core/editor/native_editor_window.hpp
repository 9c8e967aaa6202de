#pragma once
// A hosted plug-in's editor in a top-level X11 window of its own, for plug-ins that cannot draw into
// the application's window. Each window lives on its own thread with its own X connection: the thread
// creates the window, attaches the view to it, follows resize requests and the user's resizing, runs
// the timers and descriptor handlers the view registers, and tears everything down when the user or
// the program closes it. Opening waits until the view is attached (or failed).

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "vst3-host-core/error.hpp"
#include "vst3-host-core/runtime/instance.hpp"

namespace tarvel::vst3host {

// What the window thread is given besides the plug-in.
struct NativeWindowArguments {
    std::string title;   // the plug-in's display name
    float scale = 1.0f;  // pixels per point; the thread clamps it to 0.5..=4
};

// The client area a view's answer to `getSize` gives (960 x 600 when it refused).
struct NativeClientSize {
    std::uint32_t width = 960;
    std::uint32_t height = 600;
    friend bool operator==(const NativeClientSize&, const NativeClientSize&) = default;
};
[[nodiscard]] NativeClientSize native_client_size(std::int32_t result, const vst3::ViewRect& rect);

// What the window thread and its opener share.
struct NativeWindowShared {
    // True from creation until the thread has released everything; false once the user closed it.
    std::atomic<bool> running{true};
    std::atomic<bool> close_requested{false};
    // The X window, for checks and screenshots; 0 until created.
    std::atomic<unsigned long> window{0};
    // The client size the window was created with, from the view's `getSize`.
    std::atomic<std::uint32_t> created_width{0};
    std::atomic<std::uint32_t> created_height{0};
    std::atomic<std::uint32_t> timer_count{0};
    // How many times the client size was passed on to the view's `onSize`.
    std::atomic<std::uint32_t> size_passes{0};
};

class NativeEditorWindow {
public:
    NativeEditorWindow(HostedInsert insert, std::shared_ptr<NativeWindowShared> shared, std::jthread thread)
        : insert_(std::move(insert)), shared_(std::move(shared)), thread_(std::move(thread)) {}
    NativeEditorWindow(const NativeEditorWindow&) = delete;
    NativeEditorWindow& operator=(const NativeEditorWindow&) = delete;
    ~NativeEditorWindow() { close(); }

    // False once the window is gone (the user may close it).
    [[nodiscard]] bool running() const { return shared_->running.load(std::memory_order_acquire); }
    // Asks the thread to tear down and joins it; at once when the user already closed the window.
    void close();

    [[nodiscard]] const HostedInsert& insert() const { return insert_; }
    [[nodiscard]] const NativeWindowShared& shared() const { return *shared_; }

private:
    HostedInsert insert_;
    std::shared_ptr<NativeWindowShared> shared_;
    std::jthread thread_;
};

// Starts the "vst3-host-editor-win32" thread and waits for its report.
[[nodiscard]] std::expected<std::unique_ptr<NativeEditorWindow>, Vst3HostError> open_native_editor(
    HostedInsert insert, NativeWindowArguments arguments);

}  // namespace tarvel::vst3host
