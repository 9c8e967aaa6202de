#pragma once
// The editor's child window in the host's X11 window: a window of our own on a connection of our own
// (so a host's Xlib state and ours never mix), with an explicit 24-bit TrueColor visual, showing the
// software-rendered frames and turning its X events into toolkit input. The frame loop decides what
// to draw and when; this module only carries frames in and input out.
//
// X errors of our connection are caught by a hook on that connection alone: Xlib's process-wide
// default handler would end the host's process, and installing a process-wide handler would take the
// host's own away from it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "plugin-kit/editor/window_input.hpp"
#include "ui-toolkit/geometry.hpp"

namespace tarvel::vst {

struct ChildWindowError {
    enum class Kind : std::uint8_t {
        wrong_thread,
        parent_unusable,
        size_out_of_range,
        invalid_scale,
        frame_length_mismatch,
        window_gone,
        out_of_memory,
        message,
    };
    Kind kind = Kind::message;
    std::size_t expected = 0;  // frame length mismatch
    std::size_t given = 0;
    std::string text;  // message
    friend bool operator==(const ChildWindowError&, const ChildWindowError&) = default;
};

// The fixed English text of an error.
[[nodiscard]] std::string describe(const ChildWindowError& error);

// Every frame side is 1 to 8192 pixels and a frame at most 16,777,216 pixels.
inline constexpr std::uint32_t max_frame_side = 8192;
inline constexpr std::uint64_t max_frame_pixels = 0x1000000;
[[nodiscard]] bool frame_size_in_range(std::uint64_t width, std::uint64_t height);

// The tick callback of a window's frame timer: set by `start_child_timer`, cleared by
// `stop_child_timer` and when the window goes. The host's run loop fires it through the frame
// loop's timer handler, which holds this slot and nothing else of the window.
class ChildTimerSlot {
public:
    void set(std::function<void()> tick, std::uint32_t period_ms);
    void clear();
    // Calls the tick, taken under the slot's lock and called without it; nothing when cleared.
    void fire();
    [[nodiscard]] std::uint32_t period_ms() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const std::function<void()>> tick_;
    std::uint32_t period_ms_ = 0;
};

// The toolkit's raw input for one pass: events with positions in points, the screen in points.
struct WindowRawInput {
    std::vector<ui::InputEvent> events;
    ui::Rect screen{};
    double time = 0.0;  // seconds since the window was made
    ui::Modifiers modifiers{};
    bool focused = false;
    bool focus_changed = false;
    float pixels_per_point = 1.0f;
};

namespace detail {
struct ChildWindowState;
}

// The handle of one child window. Dropping it destroys the window and closes its connection, on any
// thread; every other operation must run on the thread that made it.
class ChildWindow {
public:
    ChildWindow(ChildWindow&&) noexcept = default;
    ChildWindow& operator=(ChildWindow&&) noexcept;
    ~ChildWindow();

    // The window's X id, for tests that read its pixels.
    [[nodiscard]] std::uint64_t window_id() const;
    [[nodiscard]] std::shared_ptr<ChildTimerSlot> timer_slot() const;

private:
    friend struct ChildWindowAccess;
    ChildWindow(std::shared_ptr<detail::ChildWindowState> state, std::thread::id owner)
        : state_(std::move(state)), owner_(owner) {}
    void destroy();
    std::shared_ptr<detail::ChildWindowState> state_;
    std::thread::id owner_;
};

using ChildResult = std::expected<void, ChildWindowError>;

// A child of the X window `parent` (the host's window id), width × height pixels (a zero side is
// shown as 1 pixel), black until the first frame.
[[nodiscard]] std::expected<ChildWindow, ChildWindowError> create_child_window(std::uint64_t parent,
                                                                               std::uint32_t width,
                                                                               std::uint32_t height);

// The client size as the editor sees it (the last requested size).
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> window_client_size(const ChildWindow& window);

// Reads every event the connection has queued: input into the window's input, Expose repaints,
// the window's destruction (its parent gone) marks it gone.
[[nodiscard]] ChildResult pump_child_window(ChildWindow& window);

// The input collected since the last call, positions divided by `scale` (pixels per point).
[[nodiscard]] std::expected<WindowRawInput, ChildWindowError> collect_window_input(ChildWindow& window, float scale);

// Shows width × height pixels of B,G,R,X words (the size field's size); an empty frame stores nothing.
[[nodiscard]] ChildResult present_frame_to_window(ChildWindow& window, std::span<const std::uint32_t> pixels);

[[nodiscard]] ChildResult resize_child_window(ChildWindow& window, std::uint32_t width, std::uint32_t height);

// Arms the frame timer: period 1 to 60000 whole milliseconds, else "Invalid child timer period".
[[nodiscard]] ChildResult start_child_timer(ChildWindow& window, std::uint64_t seconds, std::uint64_t nanoseconds,
                                            std::function<void()> tick);
[[nodiscard]] ChildResult stop_child_timer(ChildWindow& window);

}  // namespace tarvel::vst
