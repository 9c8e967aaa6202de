/*
 * Draws open popups and tooltips as undecorated ImGui windows. A popup first decides whether a
 * press closes it, then opens its window at the size remembered from an earlier frame, runs the
 * caller's body in a region on its own layer, and stores the extent the body reached for the next
 * frame. The window therefore follows a change in its contents one frame late.
 */
#include "ui-toolkit/popup.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

namespace tarvel::ui {
namespace {

constexpr ImGuiWindowFlags layer_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus;


// Whether `layer` is `popup` or one opened (directly or not) from it.
bool within_chain(const Interaction& in, WidgetId layer, WidgetId popup) {
  // Walks from the pressed layer up through its parents; id 0 ends the walk. With A opening B, a
  // press in B keeps A open (B, then A), while a press in A closes B.
  for (WidgetId l = layer; l.value != 0; l = in.popup_parent(l)) {
    if (l == popup) return true;
  }
  return false;
}

}  // namespace

std::string popup_window_name(WidgetId id) { return fmt::format("##olvan-popup-{:016x}", id.value); }

bool show_popup(const Region& parent, WidgetId id, Vec2 pos, float min_width, WidgetId opener,
                const std::function<void(Region&)>& body) {
  Context& context = parent.context();
  Interaction& in = context.interaction();
  if (!in.popup_open(id)) return false;
  if (in.primary_pressed() && in.pointer() && !in.hovered_last_frame(opener) &&
      !within_chain(in, in.layer_at(*in.pointer()), id)) {
    in.close_popup(id);
    return false;
  }
  WidgetId size_key = id.with("popup-size");
  Vec2 size = context.memory().get_temp<Vec2>(size_key).value_or(Vec2{min_width, 0.0f});
  size.x = std::max(size.x, min_width);
  bool sizing = in.in_sizing_pass(id);
  const Margin& pad = parent.style()->spacing.menu_margin;

  ImGui::SetNextWindowPos({pos.x, pos.y});
  // ImGui auto-fits an axis whose size is 0, hence the minimum height of 1. With margins of 6,
  // contents of 100 by 40 give a window of 112 by 52.
  ImGui::SetNextWindowSize({size.x + pad.left + pad.right, std::max(1.0f, size.y + pad.top + pad.bottom)});
  if (sizing) ImGui::SetNextWindowBgAlpha(0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
  if (sizing) ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin(popup_window_name(id).c_str(), nullptr, layer_flags);
  if (sizing) ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();

  Rect outer{pos, {pos.x + size.x + pad.left + pad.right, pos.y + size.y + pad.top + pad.bottom}};
  // The practically endless bottom lets the body take its natural height, whatever size was
  // stored.
  Rect inner{{pos.x + pad.left, pos.y + pad.top}, {pos.x + pad.left + size.x, 1e9f}};
  // A child of the opener's region, so its tags (a scoped theme) reach into the popup.
  Region popup = parent.on_layer(inner, ImGui::GetWindowDrawList(), id);
  if (sizing) popup.set_invisible();
  body(popup);
  Vec2 extent = popup.content_max();
  // Measured from the inner corner, without margins: these are added anew each frame, so storing
  // them too would make the popup grow every frame.
  context.memory().insert_temp(size_key, Vec2{std::max(min_width, extent.x - inner.min.x), extent.y - inner.min.y});
  in.note_popup_shown(id, outer);
  ImGui::End();
  return true;
}

void show_tooltip(const Region& region, const Response& response, std::string_view text, float font_size) {
  Interaction& in = region.context().interaction();
  if (!region.visible() || !in.tooltip_due(response) || !in.pointer()) return;
  in.note_tooltip(std::string(text));
  ImGui::SetNextWindowPos({in.pointer()->x + 12.0f, in.pointer()->y + 16.0f});
  ImGui::Begin("##olvan-tooltip", nullptr, layer_flags | ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::SetWindowFontScale(font_size / std::max(1.0f, ImGui::GetFontSize()));
  // The end pointer is needed because a string_view need not be null-terminated.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::End();
}

}  // namespace tarvel::ui
