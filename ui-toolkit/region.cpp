#include "ui-toolkit/region.hpp"

namespace tarvel::ui {

Region::Region(Context& context, Rect rect, ImDrawList* draw_list, WidgetId id)
    : context_(&context), rect_(rect), clip_(rect), id_(id), style_(context.style()), draw_list_(draw_list) {}

Region Region::child(Rect rect, std::string_view id_text) const {
  Region r = *this;
  r.tags_.clear();
  r.parent_ = this;
  r.rect_ = rect;
  r.clip_ = clip_.intersect(rect);
  if (!id_text.empty()) r.id_ = id_.with(id_text);
  return r;
}

Painter Region::painter(ShapeLog* log) const {
  return Painter(draw_list_, clip_, opacity_, &context_->fonts(), log);
}

}  // namespace tarvel::ui
