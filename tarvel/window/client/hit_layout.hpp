#pragma once
// How the borderless window answers the window system's hit test, and how its title bar moves it.
// The edges resize through the window manager (not while maximized); everything else, the title bar
// included, is the toolkit's: the title bar's background asks the window layer to follow the pointer
// with the window while the button is held. A move handed to the window manager on the press would
// let it take the pointer, and the second press of a double click would never arrive.

#include <cstdint>
#include <optional>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/geometry.hpp"

namespace tarvel::window {

// What the last UI pass leaves for the hit test, in window points.
struct HitLayout {
    ui::Rect content{};                // the whole window
    std::optional<ui::Rect> controls;  // the window's own buttons: never a resize edge
    bool maximized = false;
};

// The answers of SDL's hit test, in SDL_HitTestResult's order.
enum class HitCode : std::uint8_t {
    normal,
    draggable,
    resize_top_left,
    resize_top,
    resize_top_right,
    resize_right,
    resize_bottom_right,
    resize_bottom,
    resize_bottom_left,
    resize_left
};

// The answer for one point.
[[nodiscard]] HitCode hit_code_at(const HitLayout& layout, ui::Vec2 point);

// The layout as the last pass left it: the window's state and its buttons' rectangle.
[[nodiscard]] HitLayout published_hit_layout(const ui::Context& context);

// The title bar's drag began in this pass at `grab` (window points, where the button went down): the
// window follows the pointer, keeping that point under it, until the button is up.
void begin_window_drag(ui::Context& context, ui::Vec2 grab);
// The grab point of a drag that began in the last pass (the request is taken).
[[nodiscard]] std::optional<ui::Vec2> take_window_drag_request(ui::Context& context);

}  // namespace tarvel::window
