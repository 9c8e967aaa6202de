#pragma once
// Handing a title-bar drag or an edge resize of our undecorated SDL window to the window system.
// SDL asks our hit-test callback on every press; it answers from the same zone rules as the kit's
// resize zones, the caption area and the window buttons' rectangle, so the system moves or resizes
// the window. Only our own window is ever acted on.

#include <cstdint>
#include <optional>

#include "olvan-kit/chrome/window_chrome.hpp"

struct SDL_Window;

namespace tarvel::olvan {

// What the hit test answers from, updated by the UI every frame (points, window coordinates).
struct WindowHitAreas {
    ui::Rect content{};
    std::optional<ui::Rect> caption;
    std::optional<ui::Rect> buttons;
    bool maximized = false;
    bool fullscreen = false;
};

enum class WindowHit : std::uint8_t { normal, caption, resize };
struct WindowHitResult {
    WindowHit hit = WindowHit::normal;
    ResizeEdge edge = ResizeEdge::top;
    friend bool operator==(const WindowHitResult&, const WindowHitResult&) = default;
};
WindowHitResult window_hit_at(const WindowHitAreas& areas, ui::Vec2 point);

// The areas as this frame left them: the window's state, the stored buttons rectangle, a caption.
WindowHitAreas window_hit_areas(const ui::Context& context, std::optional<ui::Rect> caption);

// Installs the hit test on our window (the one window of the process this acts on); false when the
// video driver cannot hit-test.
bool install_window_hit_test(SDL_Window* window);
void update_window_hit_areas(const WindowHitAreas& areas);
// The callback SDL was given, for the window it was installed on: SDL_HitTestResult as an integer.
int window_hit_test(SDL_Window* window, ui::Vec2 point);
// A drag hand-over request: acted on only while our window is in front (it then already runs
// through the hit test of the same press); false when another window is in front or none is ours.
bool begin_native_window_drag(std::uint32_t hit_test_code);

}  // namespace tarvel::olvan
