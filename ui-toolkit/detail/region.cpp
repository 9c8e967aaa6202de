/*
 * Hands out space, input and painters within one rectangle of a frame. A child region copies its
 * parent's state, so what is set on the parent before the child is made (opacity, disabled,
 * invisible) carries down, and its clip can only shrink. A region put on a new layer is the
 * exception: it starts with its own clip and draw list.
 */
#include "ui-toolkit/region.hpp"

namespace tarvel::ui {

Region::Region(Context& context, Rect rect, ImDrawList* draw_list, WidgetId id)
    : context_(&context),
      rect_(rect),
      clip_(rect),
      id_(id),
      style_(context.style()),
      draw_list_(draw_list),
      cursor_(rect.min),
      content_max_(rect.min) {}

Region Region::child(Rect rect, std::string_view id_text) const {
    Region r(*context_, rect, draw_list_, id_text.empty() ? id_ : id_.with(id_text));
    // Kept as a pointer, not a copy: the parent has to stay at the same address for as long as the
    // child follows it.
    r.parent_ = this;
    r.clip_ = clip_.intersect(rect);
    r.enabled_ = enabled_;
    r.opacity_ = opacity_;
    r.style_ = style_;
    r.layer_ = layer_;
    r.invisible_ = invisible_;
    return r;
}

Region Region::child_with_id(Rect rect, WidgetId id) const {
    Region r = child(rect);
    r.id_ = id;
    return r;
}

Region Region::on_layer(Rect rect, ImDrawList* draw_list, WidgetId layer) const {
    Region r = child(rect);
    r.id_ = layer;
    // Undoes the intersection made by child(), because a layer may reach beyond the region it was
    // opened from.
    r.clip_ = rect;
    r.draw_list_ = draw_list;
    r.layer_ = layer;
    return r;
}

Rect Region::allocate(float width, float height) {
    // Spacing goes between items, not before the first: with spacing 4, heights 10 and 20 end 34
    // below the top.
    if (allocated_) cursor_.y += spacing_;
    allocated_ = true;
    Rect r{cursor_, {cursor_.x + std::max(0.0f, width), cursor_.y + std::max(0.0f, height)}};
    cursor_.y = r.max.y;
    content_max_ = {std::max(content_max_.x, r.max.x), std::max(content_max_.y, r.max.y)};
    return r;
}

Response Region::interact(Rect rect, WidgetId id, Sense sense) const {
    Interaction& in = context_->interaction();
    Response r = in.interact(id, rect, clip_, sense, enabled_ && !invisible_, layer_);
    // A focused control shows a 1-point accent outline while the pointer is not on it; painted once
    // the frame is drawn, so the control's own painting never covers it.
    if (r.has_focus && sense.focusable && !sense.own_focus_look && !r.hovered && !invisible_ && draw_list_) {
        in.set_focus_outline({rect, clip_, draw_list_, style_->visuals.selection_bg_fill});
    }
    return r;
}

Painter Region::painter(ShapeLog* log) const {
    return Painter(invisible_ ? nullptr : draw_list_, clip_, opacity_, &context_->fonts(), invisible_ ? nullptr : log);
}

}  // namespace tarvel::ui
