#pragma once
// How the borderless window answers the window system's hit test: from the layout the previous UI
// pass published (the title bar, the widgets on it, whether a popup is open) and the window's state.
// Edges resize (not while maximized), the title bar's bare background moves the window, and a second
// press on that background within the double-click time and distance toggles maximize instead.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/geometry.hpp"

namespace tarvel::window {

// What a UI pass leaves for the hit test, in window points.
struct HitLayout {
    ui::Rect content{};                  // the whole window
    std::optional<ui::Rect> title_bar;   // the draggable background's rectangle
    std::vector<ui::Rect> title_widgets; // widgets drawn on it (menu titles, the page button)
    std::optional<ui::Rect> controls;    // the window's own buttons: never a resize edge
    bool popup_open = false;
    bool maximized = false;
};

// The answers of SDL's hit test, in SDL_HitTestResult's order.
enum class HitCode : std::uint8_t {
    normal, draggable, resize_top_left, resize_top, resize_top_right, resize_right, resize_bottom_right,
    resize_bottom, resize_bottom_left, resize_left
};

// The answer for one point, without the double-click rule.
[[nodiscard]] HitCode hit_code_at(const HitLayout& layout, ui::Vec2 point);

// The title bar publishes its layout here every pass; the window layer reads it after the pass.
void publish_title_bar(ui::Context& context, ui::Rect title_bar);
// A widget on the title bar, so presses on it reach the widget instead of moving the window.
void publish_title_widget(ui::Context& context, ui::Rect widget);
// The layout the last pass left (title bar only if it was published in that pass), with the
// window's state and the open popups.
[[nodiscard]] HitLayout published_hit_layout(const ui::Context& context);

// Presses on the draggable background, so the second of a double click toggles maximize; the hit
// test is asked on presses, and its own answer keeps the press from ever reaching the toolkit.
class DoubleClickTracker {
public:
    // ImGui's default double-click time (seconds) and distance (points).
    static constexpr double double_click_time = 0.30;
    static constexpr float double_click_distance = 6.0f;

    // The answer for a press at `point` at `time` seconds; sets `toggle_maximize` on the second press.
    HitCode press(const HitLayout& layout, ui::Vec2 point, double time, bool& toggle_maximize);

private:
    std::optional<double> last_time_;
    ui::Vec2 last_point_{};
};

}  // namespace tarvel::window
