/*
 * Creates root regions with the context's style, derives nested ones from them, and hands their
 * clip and opacity to painters.
 */
#include "ui-toolkit/region.hpp"

namespace tarvel::ui {

Region::Region(Context& context, Rect rect, ImDrawList* draw_list, WidgetId id)
    : context_(&context), rect_(rect), clip_(rect), id_(id), style_(context.style()), draw_list_(draw_list) {}

Region Region::child(Rect rect, std::string_view id_text) const {
  Region r(*context_, rect, draw_list_, id_text.empty() ? id_ : id_.with(id_text));
  r.parent_ = this;
  // Only the clip is narrowed: a child 200 wide under a clip 100 wide still lays out across 200.
  r.clip_ = clip_.intersect(rect);
  r.enabled_ = enabled_;
  r.opacity_ = opacity_;
  r.style_ = style_;
  return r;
}

Painter Region::painter(ShapeLog* log) const {
  return Painter(draw_list_, clip_, opacity_, &context_->fonts(), log);
}

}  // namespace tarvel::ui
