/*
 * Shows content through a smaller window by shifting its origin by a kept offset. Each call
 * applies the wheel, clamps and stores the offset, runs the body and then paints the bars, so a
 * wheel event already moves the frame it arrives in.
 */
#include "player-kit/panel/layout/detail/scroll_area.hpp"

#include <algorithm>

namespace tarvel::player_kit::detail {
namespace {

constexpr float bar_thickness = 4.0f;
constexpr ui::Color32 bar_colour{0x60, 0x60, 0x60, 0x80};

// The right and bottom edges are left out, so a point on the line between two touching areas
// belongs to one of them.
bool inside(ui::Rect rect, ui::Vec2 p) {
    return p.x >= rect.min.x && p.x < rect.max.x && p.y >= rect.min.y && p.y < rect.max.y;
}

void paint_bars(const ui::Region& region, ui::Rect area, ui::Vec2 offset, ui::Vec2 content) {
    if (!region.visible()) return;
    ui::Painter painter = region.painter();
    const float w = area.width(), h = area.height();
    if (content.x > w && w > 0.0f) {
        // For 700 of 790 points the bar is 700 × 700 / 790 = 620.25 long. At the full offset of 90
        // it starts 79.75 in and so ends at the edge.
        const float length = w * w / content.x;
        const float start = area.min.x + (w - length) * offset.x / (content.x - w);
        painter.rect({{start, area.max.y - bar_thickness}, {start + length, area.max.y}}, 2.0f, bar_colour, {});
    }
    if (content.y > h && h > 0.0f) {
        const float length = h * h / content.y;
        const float start = area.min.y + (h - length) * offset.y / (content.y - h);
        painter.rect({{area.max.x - bar_thickness, start}, {area.max.x, start + length}}, 2.0f, bar_colour, {});
    }
}

}  // namespace

ui::Vec2 clamped_scroll_offset(ui::Vec2 offset, ui::Vec2 viewport, ui::Vec2 content) {
    // std::clamp needs a low limit not above the high one, hence the inner max; content smaller
    // than the viewport stays at 0.
    return {std::clamp(offset.x, 0.0f, std::max(0.0f, content.x - viewport.x)),
            std::clamp(offset.y, 0.0f, std::max(0.0f, content.y - viewport.y))};
}

void show_scroll_area(ui::Region& region, ui::Rect area, ui::WidgetId id, ui::Vec2 content_size,
                      const std::function<void(ui::Region&, ui::Rect)>& body) {
    ui::Context& context = region.context();
    const ui::WidgetId offset_id = id.with("offset");
    ui::Vec2 offset = context.memory().get_temp<ui::Vec2>(offset_id).value_or(ui::Vec2{});
    const auto pointer = context.interaction().pointer();
    if (pointer && inside(area, *pointer)) {
        for (const ui::InputEvent& event : context.interaction().events()) {
            if (event.kind == ui::InputEvent::Kind::wheel) offset = offset - event.wheel;
        }
    }
    const ui::Vec2 viewport{area.width(), area.height()};
    offset = clamped_scroll_offset(offset, viewport, content_size);
    context.memory().insert_temp(offset_id, offset);

    ui::Region view = region.child_with_id(area, id);
    const ui::Vec2 origin = area.min - offset;
    body(view, {origin, origin + content_size});
    // Painted after the body and through the outer region, so the bars lie over the content.
    paint_bars(region, area, offset, content_size);
}

}  // namespace tarvel::player_kit::detail
