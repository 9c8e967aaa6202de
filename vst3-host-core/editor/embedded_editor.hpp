#pragma once
// A hosted plug-in's editor drawn inside the application's own window. The plug-in renders on its
// own threads and presents finished frames through a small descriptor of callbacks; the host keeps
// the newest frame, feeds input back as fixed-size records, and serves the view's frame and timers
// on the UI thread. A timer thread only wakes the UI at the shortest registered interval.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "vst3-abi/editor.hpp"
#include "vst3-host-core/com/host_frame.hpp"
#include "vst3-host-core/editor/frame_surface.hpp"
#include "vst3-host-core/error.hpp"
#include "vst3-host-core/runtime/instance.hpp"

namespace tarvel::vst3host {

inline constexpr ViewSize default_embedded_view_size{980, 620};
inline constexpr std::size_t surface_queue_capacity = 256;

// The host side of one embedded editor, shared by the editor and the descriptor's context. The
// plug-in's threads reach it only through the four callbacks.
struct FrameSurfaceState {
    std::function<void()> repaint;

    std::mutex frame_mutex;
    std::vector<std::uint8_t> pixels;
    std::uint64_t frame_counter = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::mutex input_mutex;
    std::condition_variable input_ready;
    std::array<vst3::SurfaceInputEvent, surface_queue_capacity> queue{};
    std::size_t queue_front = 0;
    std::size_t queue_size = 0;
    bool woken = false;
    bool closed = false;

    // Written by one side and read by the other each frame: single words, relaxed.
    std::atomic<std::uint32_t> cursor_code{0};
    std::atomic<float> scale{1.0f};

    std::mutex view_size_mutex;
    ViewSize view_size = default_embedded_view_size;

    void wake_repaint() const;
};

// The callbacks behind the descriptor; each contains its own failures.
void surface_submit_frame(void* context, const std::uint8_t* pixels, std::uint32_t width,
                          std::uint32_t height) noexcept;
std::uint32_t surface_pop_input_events(void* context, vst3::SurfaceInputEvent* out, std::uint32_t max) noexcept;
bool surface_wait(void* context, std::uint32_t timeout_ms) noexcept;
void surface_store_cursor(void* context, std::uint32_t code) noexcept;

class EmbeddedEditor final : public FrameSurface {
public:
    EmbeddedEditor(const EmbeddedEditor&) = delete;
    EmbeddedEditor& operator=(const EmbeddedEditor&) = delete;
    // Closes, then frees the descriptor and the rest.
    ~EmbeddedEditor() override;

    void set_view_size(std::uint32_t width, std::uint32_t height, float scale) override;
    void set_view_focus(bool focused) override;
    void push_input(const EmbeddedInputEvent& event) override;
    bool take_frame(std::uint64_t& last_counter, EmbeddedFrame& into) override;
    [[nodiscard]] vst3::SurfaceCursor cursor() const override;
    [[nodiscard]] ViewSize requested_view_size() const override;

    [[nodiscard]] bool is_open() const { return open_.load(std::memory_order_acquire); }
    // Detaches the view; afterwards no call reaches it. A second call does nothing.
    void close();

    [[nodiscard]] const HostedInsert& insert() const { return insert_; }
    [[nodiscard]] HostFrame& frame() const { return *frame_; }
    [[nodiscard]] const vst3::FrameSurfaceDescriptor& descriptor() const { return *descriptor_; }
    [[nodiscard]] FrameSurfaceState& state() const { return *state_; }

private:
    friend std::expected<std::unique_ptr<EmbeddedEditor>, Vst3HostError> open_embedded_editor(
        HostedInsert insert, float scale, std::function<void()> repaint);
    EmbeddedEditor() = default;
    void wake_surface();
    void request_timer_repaint();
    void run_timer_thread();

    HostedInsert insert_;
    ComPtr<HostFrame> frame_;
    std::shared_ptr<FrameSurfaceState> state_;
    std::mutex view_mutex_;
    std::optional<EditorViewHolder> view_;
    std::unique_ptr<vst3::FrameSurfaceDescriptor> descriptor_;
    std::shared_ptr<FrameSurfaceState> descriptor_state_;
    std::mutex stop_mutex_;
    std::condition_variable stop_signal_;
    bool stop_ = false;
    std::jthread timer_thread_;
    std::mutex fire_mutex_;
    std::atomic<bool> open_{false};
};

// Attaches the insert's view with the frame-surface platform type. `repaint` asks the UI for a frame
// soon; it may run on any thread.
[[nodiscard]] std::expected<std::unique_ptr<EmbeddedEditor>, Vst3HostError> open_embedded_editor(
    HostedInsert insert, float scale, std::function<void()> repaint);

}  // namespace tarvel::vst3host
