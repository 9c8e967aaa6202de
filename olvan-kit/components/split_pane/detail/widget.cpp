/*
 * Splits a region into two panes with a divider between them and lets the user drag that divider.
 * show_split_pane turns the axis length into bounds, clamps the caller's size to them, lets
 * split_pane_drag adjust it and lays out both panes with the result in the same frame. The start
 * of a drag is kept in the context's temporary memory between frames, while the size itself
 * belongs to the caller.
 */
#include "olvan-kit/components/split_pane/widget.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "olvan-kit/theme/colors.hpp"
#include "olvan-kit/theme/theme.hpp"

namespace tarvel::olvan {
namespace {

// True when the panes sit side by side, which makes the divider a vertical line and x the axis of
// the drag.
bool horizontal(SplitSide side) { return side == SplitSide::left || side == SplitSide::right; }

// Pointer coordinate along the drag axis and pane size, both taken at the press.
struct DragStart {
    float origin = 0.0f;
    float size = 0.0f;
};

// The divider's rectangle for a primary size s.
ui::Rect divider_rect(ui::Rect r, SplitSide side, float s, float d) {
    // For a bottom pane of 200 in a height of 800 with an 8-point divider, the divider covers y
    // 592 to 600, the primary pane 600 to 800 and the secondary pane 0 to 592. The three helpers
    // must agree on this split or the panes would overlap or leave gaps.
    switch (side) {
        case SplitSide::left:
            return {{r.min.x + s, r.min.y}, {r.min.x + s + d, r.max.y}};
        case SplitSide::right:
            return {{r.max.x - s - d, r.min.y}, {r.max.x - s, r.max.y}};
        case SplitSide::top:
            return {{r.min.x, r.min.y + s}, {r.max.x, r.min.y + s + d}};
        case SplitSide::bottom:
            return {{r.min.x, r.max.y - s - d}, {r.max.x, r.max.y - s}};
    }
    return r;
}

ui::Rect primary_rect(ui::Rect r, SplitSide side, float s) {
    switch (side) {
        case SplitSide::left:
            return {r.min, {r.min.x + s, r.max.y}};
        case SplitSide::right:
            return {{r.max.x - s, r.min.y}, r.max};
        case SplitSide::top:
            return {r.min, {r.max.x, r.min.y + s}};
        case SplitSide::bottom:
            return {{r.min.x, r.max.y - s}, r.max};
    }
    return r;
}

ui::Rect secondary_rect(ui::Rect r, SplitSide side, float s, float d) {
    switch (side) {
        case SplitSide::left:
            return {{r.min.x + s + d, r.min.y}, r.max};
        case SplitSide::right:
            return {r.min, {r.max.x - s - d, r.max.y}};
        case SplitSide::top:
            return {{r.min.x, r.min.y + s + d}, r.max};
        case SplitSide::bottom:
            return {r.min, {r.max.x, r.max.y - s - d}};
    }
    return r;
}

}  // namespace

SplitBounds split_bounds(const SplitPane& pane, float m) {
    // An unusable axis length becomes zero, which makes every bound zero as well.
    if (!std::isfinite(m) || m < 0.0f) m = 0.0f;
    float d = std::min(m, 8.0f);
    float room = m - d;
    float mins = pane.min_primary + pane.min_secondary;
    // The max keeps the upper bound from falling below the lower one through rounding; std::clamp
    // requires them in order.
    if (room >= mins) return {pane.min_primary, std::max(pane.min_primary, room - pane.min_secondary), d};
    // Equal bounds pin the divider. With both minimums at 96 and an axis of 108, the room is 100
    // and the primary pane gets 50. The test on mins avoids dividing by zero.
    float shared = mins > 0.0f ? pane.min_primary * room / mins : 0.0f;
    return {shared, shared, d};
}

float split_pane_drag(const SplitPane& pane, ui::Region& region, const ui::Response& divider, float& size,
                      float current, float min, float max) {
    ui::Context& context = region.context();
    ui::Interaction& in = context.interaction();
    ui::WidgetId key = divider.id.with("resize");
    bool along_x = horizontal(pane.side);
    if (divider.pressed && in.pointer()) {
        // Stores the clamped size on screen, not the caller's raw value, so the drag starts from
        // where the divider really is.
        context.memory().insert_temp(key, DragStart{along_x ? in.pointer()->x : in.pointer()->y, current});
    }
    std::optional<DragStart> start = context.memory().get_temp<DragStart>(key);
    // Letting the button go anywhere ends the drag, even away from the divider.
    if (!in.primary_down()) {
        context.memory().remove<DragStart>(key);
        start.reset();
    }
    // Comes before the check for a running drag, because the release in the same frame may just
    // have cleared it. The caller gets the unclamped default, while the layout uses the clamped
    // one.
    if (divider.double_clicked) {
        size = pane.default_size;
        return std::clamp(pane.default_size, min, max);
    }
    if (!start) return current;
    std::optional<ui::Vec2> pointer;
    if (divider.pointer_down_on) pointer = in.pointer();
    else if (divider.hovered && !divider.clicked) pointer = in.pointer();
    if (!pointer) return current;
    // Measured from the press, not from the last frame, so after overshooting a limit the divider
    // waits until the pointer comes back to it.
    float delta = (along_x ? pointer->x : pointer->y) - start->origin;
    // These panes grow toward smaller coordinates: 50 points up on a bottom pane gives -50, turned
    // into +50.
    if (pane.side == SplitSide::right || pane.side == SplitSide::bottom) delta = -delta;
    float next = std::clamp(start->size + delta, min, max);
    // The caller's size stays untouched until the drag really changes something, so merely
    // clamping it in a small window does not overwrite it.
    if (next != current) {
        size = next;
        context.request_repaint();
    }
    return next;
}

void paint_split_divider(const SplitPane& pane, const ui::Region& region, const ui::Response& divider, ui::Rect rect,
                         const ThemeTokens& t) {
    bool dragged = divider.pointer_down_on;
    if (divider.hovered || dragged) {
        region.context().interaction().set_cursor(horizontal(pane.side) ? ui::CursorIcon::resize_horizontal
                                                                        : ui::CursorIcon::resize_vertical);
    }
    if (!region.visible() || rect.intersect(region.clip_rect()).width() <= 0.0f) return;
    ui::Painter p = region.painter().with_clip(rect);
    Color32 line = t.border;
    float width = 1.0f;
    if (dragged) line = t.accent, width = 1.5f;
    else if (divider.hovered) line = mix_color(t.border, t.accent, 0.55f), width = 1.5f;
    ui::Vec2 c = rect.center();
    bool vertical = horizontal(pane.side);
    std::array<ui::Vec2, 2> ends = vertical ? std::array{ui::Vec2{c.x, rect.min.y}, ui::Vec2{c.x, rect.max.y}}
                                            : std::array{ui::Vec2{rect.min.x, c.y}, ui::Vec2{rect.max.x, c.y}};
    p.add_path(ends, false, {}, {width, line});
    bool lit = divider.hovered || dragged;
    // The short grip in the middle of the line grows and takes the accent color while hovered or
    // dragged.
    float length = lit ? 26.0f : 14.0f, thick = lit ? 3.0f : 2.0f;
    ui::Vec2 half = vertical ? ui::Vec2{thick * 0.5f, length * 0.5f} : ui::Vec2{length * 0.5f, thick * 0.5f};
    p.rect({c - half, c + half}, 2.0f, lit ? t.accent : mix_color(t.border, t.text_weak, 0.35f), {});
}

void show_split_pane(ui::Region& region, const SplitPane& pane, float& size,
                     const std::function<void(ui::Region&)>& primary,
                     const std::function<void(ui::Region&)>& secondary) {
    ui::WidgetId base = region.id().with_number(pane.id_source);
    // Starts at the cursor, so content already placed in the region keeps its space.
    ui::Rect all{region.cursor(), region.rect().max};
    float m = horizontal(pane.side) ? all.width() : all.height();
    SplitBounds b = split_bounds(pane, m);
    // NaN has to be replaced first, since std::clamp would pass it through.
    float s = std::clamp(std::isfinite(size) ? size : pane.default_size, b.min, b.max);
    // The hit area uses the size before the drag; the layout below uses the size after it, so the
    // panes follow the pointer without a frame's delay.
    ui::Response divider =
        region.interact(divider_rect(all, pane.side, s, b.divider), base.with("handle"), ui::Sense::clicks_and_drags());
    float n = split_pane_drag(pane, region, divider, size, s, b.min, b.max);
    ui::Rect div = divider_rect(all, pane.side, n, b.divider);
    ui::Region p = region.child_with_id(primary_rect(all, pane.side, n), base.with("primary"));
    ui::Region q = region.child_with_id(secondary_rect(all, pane.side, n, b.divider), base.with("secondary"));
    primary(p);
    secondary(q);
    // Painted after both panes have run, so their content does not cover it.
    paint_split_divider(pane, region, divider, div, resolve_ui_theme(region));
}

}  // namespace tarvel::olvan
