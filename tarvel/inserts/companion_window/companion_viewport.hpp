#pragma once
// The "companion-editor" window: an open embedded plug-in editor shown in a second SDL window of its
// own, sized from what the plug-in asked for and fitted to the main window's monitor. Each frame it
// keeps the plug-in's view in step with the window, shows the newest frame, forwards the window's
// input and focus, and closes the editor when the user closes the window.

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "player-core/hosting/slot/insert_slot.hpp"
#include "tarvel/inserts/actions/viewport_geometry.hpp"
#include "vst3-host-core/editor/frame_surface.hpp"

namespace tarvel::shell {

// What the viewport takes from the application each frame.
struct ViewportHost {
    std::uint8_t language = 10;  // the UI kit's active language; 10 when none is set (English)
    bool dark = true;
    int display_index = 0;  // the main window's display
    // Asks for a frame after the delay (0: soon), so plug-in frames and timers keep flowing.
    std::function<void(std::chrono::milliseconds)> repaint_after;
};

class CompanionViewport {
public:
    CompanionViewport() = default;
    CompanionViewport(const CompanionViewport&) = delete;
    CompanionViewport& operator=(const CompanionViewport&) = delete;
    ~CompanionViewport();

    // The SDL events of this window, which the window layer hands over; true when the event was ours.
    bool handle_event(const SDL_Event& event);

    [[nodiscard]] bool showing() const { return shown_ != nullptr; }
    [[nodiscard]] SDL_Window* window() const { return window_; }
    [[nodiscard]] const ViewportGeometry& geometry() const { return geometry_; }
    [[nodiscard]] std::uint64_t frames_shown() const { return frames_shown_; }

private:
    friend void show_insert_editor_viewport(CompanionViewport&, const ViewportHost&, player::InsertSlot&);
    void show(const ViewportHost& host, player::InsertSlot& slot, vst3host::FrameSurface& surface);
    void open_or_update(const std::string& title);
    void draw_companion_viewport(const ViewportHost& host, vst3host::FrameSurface& surface);
    void upload(const vst3host::EmbeddedFrame& frame);
    void stop_showing();
    void show_cursor(vst3::SurfaceCursor cursor);
    void reset_surface_view();

    vst3host::FrameSurface* shown_ = nullptr;
    bool focus_requested_ = false;
    bool close_noted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    unsigned int texture_ = 0;
    ViewportGeometry geometry_;
    std::optional<std::pair<int, int>> set_inner_;
    // The hosted-surface view: what was last sent and shown.
    std::uint64_t frame_counter_ = 0;
    vst3host::EmbeddedFrame frame_;
    std::optional<std::pair<float, float>> sent_size_;
    float sent_scale_ = 0;
    std::optional<bool> sent_dark_;
    std::optional<std::uint8_t> sent_language_;
    float frame_pixels_per_point_ = 1.0f;
    std::uint64_t frames_shown_ = 0;
    // The plug-in's cursors, made while its window shows.
    std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> cursors_{};
};

// Once per frame on the UI thread: shows the slot's open embedded editor, or nothing.
void show_insert_editor_viewport(CompanionViewport& viewport, const ViewportHost& host, player::InsertSlot& slot);

}  // namespace tarvel::shell
