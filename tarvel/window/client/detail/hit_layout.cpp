/*
 * Decides which part of the window frame a point falls on, and carries a window-drag request from
 * the code that makes it to the code that acts on it. The layout for the first job is gathered
 * from the context's window state and the published button rectangle. The drag request lives in
 * the context's temporary memory under one key, stamped with its pass number.
 */
#include "tarvel/window/client/hit_layout.hpp"

#include <cmath>

#include "olvan-kit/chrome/window_chrome.hpp"
#include "olvan-kit/memory/kit_memory.hpp"

namespace tarvel::window {
namespace {

const ui::WidgetId drag_request_key = ui::widget_id("morvek-titlebar-drag").with("window-drag");

// Half-open, so a point exactly on the right or bottom edge is outside and adjoining rectangles
// never both claim a point.
bool inside(const ui::Rect& r, ui::Vec2 p) {
    return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
}

HitCode resize_code(olvan::ResizeEdge edge) {
    switch (edge) {
        case olvan::ResizeEdge::top:
            return HitCode::resize_top;
        case olvan::ResizeEdge::bottom:
            return HitCode::resize_bottom;
        case olvan::ResizeEdge::right:
            return HitCode::resize_right;
        case olvan::ResizeEdge::left:
            return HitCode::resize_left;
        case olvan::ResizeEdge::top_right:
            return HitCode::resize_top_right;
        case olvan::ResizeEdge::bottom_right:
            return HitCode::resize_bottom_right;
        case olvan::ResizeEdge::top_left:
            return HitCode::resize_top_left;
        case olvan::ResizeEdge::bottom_left:
            return HitCode::resize_bottom_left;
    }
    return HitCode::normal;
}

}  // namespace

HitCode hit_code_at(const HitLayout& layout, ui::Vec2 point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return HitCode::normal;
    // The buttons are tested before the resize zones, so where the two overlap the button keeps
    // the click.
    if (layout.maximized || (layout.controls && inside(*layout.controls, point))) return HitCode::normal;
    if (auto edge = olvan::resize_zone_at(layout.content, point)) return resize_code(*edge);
    return HitCode::normal;
}

HitLayout published_hit_layout(const ui::Context& context) {
    const ui::WindowState& window = context.interaction().window_state();
    // Fullscreen is folded into maximized, which makes hit_code_at offer no resize edges in either
    // state.
    return {.content = window.content,
            .controls = olvan::current_window_controls_rect(context),
            .maximized = window.maximized || window.fullscreen};
}

// A drag request with the pass that made it.
struct DragRequest {
    std::uint64_t pass = 0;
    ui::Vec2 grab{};
};

void begin_window_drag(ui::Context& context, ui::Vec2 grab) {
    context.memory().insert_temp(drag_request_key, DragRequest{context.frame_number(), grab});
}

std::optional<ui::Vec2> take_window_drag_request(ui::Context& context) {
    const std::optional<DragRequest> request = context.memory().get_temp<DragRequest>(drag_request_key);
    // Removed before the pass is compared, so a stale request is dropped too and cannot linger.
    // One made in pass 7 and taken in pass 8 yields nothing.
    context.memory().remove<DragRequest>(drag_request_key);
    if (!request || request->pass != context.frame_number()) return std::nullopt;
    return request->grab;
}

}  // namespace tarvel::window
