/*
 * Decides what a press at a window point means: resize an edge, drag the window, or leave it to
 * the UI. While drawing, a pass publishes its title bar first and then the widgets on it, into the
 * context's temporary memory under one key. The hit test later reads them back with the window
 * state as one layout, and the double-click tracker runs each press through the same point test.
 */
#include "tarvel/window/client/hit_layout.hpp"

#include <algorithm>
#include <cmath>

#include "olvan-kit/chrome/window_chrome.hpp"
#include "olvan-kit/memory/kit_memory.hpp"

namespace tarvel::window {
namespace {

// The title bar as the pass that drew it left it.
struct PublishedTitleBar {
    std::uint64_t pass = 0;
    ui::Rect bar{};
    std::vector<ui::Rect> widgets;
};

const ui::WidgetId published_key = ui::widget_id("morvek-window-titlebar").with("hit-layout");

// Max edges are exclusive, so a bar from y 0 to 44 holds 43.9 but not 44. A NaN coordinate fails
// every comparison and is outside.
bool inside(const ui::Rect& r, ui::Vec2 p) { return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y; }

HitCode resize_code(olvan::ResizeEdge edge) {
    switch (edge) {
        case olvan::ResizeEdge::top: return HitCode::resize_top;
        case olvan::ResizeEdge::bottom: return HitCode::resize_bottom;
        case olvan::ResizeEdge::right: return HitCode::resize_right;
        case olvan::ResizeEdge::left: return HitCode::resize_left;
        case olvan::ResizeEdge::top_right: return HitCode::resize_top_right;
        case olvan::ResizeEdge::bottom_right: return HitCode::resize_bottom_right;
        case olvan::ResizeEdge::top_left: return HitCode::resize_top_left;
        case olvan::ResizeEdge::bottom_left: return HitCode::resize_bottom_left;
    }
    return HitCode::normal;
}

}  // namespace

HitCode hit_code_at(const HitLayout& layout, ui::Vec2 point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return HitCode::normal;
    // Buttons are tested before the resize edges, so a press where the two overlap still reaches
    // the button.
    if (layout.controls && inside(*layout.controls, point)) return HitCode::normal;
    if (!layout.maximized) {
        if (auto edge = olvan::resize_zone_at(layout.content, point)) return resize_code(*edge);
    }
    // An open popup blocks dragging only; the edges above have already answered, so they still
    // resize.
    if (!layout.title_bar || layout.popup_open || !inside(*layout.title_bar, point)) return HitCode::normal;
    const bool on_widget = std::any_of(layout.title_widgets.begin(), layout.title_widgets.end(),
                                       [&](const ui::Rect& r) { return inside(r, point); });
    return on_widget ? HitCode::normal : HitCode::draggable;
}

void publish_title_bar(ui::Context& context, ui::Rect title_bar) {
    // Storing replaces the whole entry with an empty widget list, so widgets published before the
    // bar are lost.
    context.memory().insert_temp(published_key, PublishedTitleBar{context.frame_number(), title_bar, {}});
}

void publish_title_widget(ui::Context& context, ui::Rect widget) {
    std::optional<PublishedTitleBar> published = context.memory().get_temp<PublishedTitleBar>(published_key);
    // A widget with no bar from the same frame number is dropped rather than added to an older
    // bar's list.
    if (!published || published->pass != context.frame_number()) return;
    published->widgets.push_back(widget);
    context.memory().insert_temp(published_key, std::move(*published));
}

HitLayout published_hit_layout(const ui::Context& context) {
    const ui::Interaction& in = context.interaction();
    // Fullscreen counts as maximized, which turns the resize edges off.
    HitLayout layout{.content = in.window_state().content,
                     .popup_open = !in.popup_order().empty(),
                     .maximized = in.window_state().maximized || in.window_state().fullscreen};
    layout.controls = olvan::current_window_controls_rect(context);
    std::optional<PublishedTitleBar> published = context.memory().get_temp<PublishedTitleBar>(published_key);
    if (published && published->pass == context.frame_number()) {
        layout.title_bar = published->bar;
        layout.title_widgets = std::move(published->widgets);
    }
    return layout;
}

HitCode DoubleClickTracker::press(const HitLayout& layout, ui::Vec2 point, double time, bool& toggle_maximize) {
    toggle_maximize = false;
    const HitCode code = hit_code_at(layout, point);
    // Any press off the bare background breaks the pair, so background, widget, background is not
    // a double click.
    if (code != HitCode::draggable) {
        last_time_.reset();
        return code;
    }
    const bool second = last_time_ && time - *last_time_ <= double_click_time &&
                        std::hypot(point.x - last_point_.x, point.y - last_point_.y) <= double_click_distance;
    if (second) {
        last_time_.reset();
        toggle_maximize = true;
        return HitCode::normal;
    }
    // A press too late or too far becomes the first of a new pair.
    last_time_ = time;
    last_point_ = point;
    return code;
}

}  // namespace tarvel::window
