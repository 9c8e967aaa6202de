/*
 * Turns a context, a frame's input and a drawing callback into finished ImGui draw data. Each run
 * first brings the font atlas, display metrics, clock, style and pointer state up to date, because
 * NewFrame reads them, then opens one borderless window over the whole display and hands its draw
 * list to the callback. The time of the last frame and the scale of the last font bake carry over
 * between runs. A separate helper totals the sizes of the resulting draw lists.
 */
#include "ui-toolkit/frame.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui-toolkit/ui_lock.hpp"

namespace tarvel::ui {
namespace {

ImVec4 vec4(Color32 c) {
  // ImGui blends with straight alpha, so the premultiplied channels are divided back first;
  // passing them on directly would darken translucent colours. Premultiplied (64, 0, 0, 128) comes
  // out as roughly half red at half alpha.
  std::uint32_t w = straight_alpha_word(c);
  return ImGui::ColorConvertU32ToFloat4(w);
}

// ImGui keeps one rounding per kind of element, so the largest corner wins: 8, 8, 0, 0 gives 8 on
// all four.
float radius_of(const CornerRadius& r) { return std::max({r.nw, r.ne, r.sw, r.se}); }

// What ImGui's own widgets can take from our style; the rest stays with the kit's painters.
void apply_to_imgui(const KitStyle& kit, ImGuiStyle& s) {
  const Visuals& v = kit.visuals;
  const WidgetStates& w = v.widgets;
  // Starting from the defaults each time keeps values of an earlier kit style from lingering in
  // fields not set below.
  s = ImGuiStyle();
  if (v.dark_mode) ImGui::StyleColorsDark(&s);
  else ImGui::StyleColorsLight(&s);
  Color32 text = v.override_text_color.value_or(w.noninteractive.fg_stroke.color);
  ImVec4* c = s.Colors;
  c[ImGuiCol_Text] = vec4(text);
  // Without an explicit weak colour, the text colour is kept and its alpha replaced, not
  // multiplied, by weak_text_alpha.
  c[ImGuiCol_TextDisabled] = v.weak_text_color ? vec4(*v.weak_text_color) : ImVec4(vec4(text).x, vec4(text).y, vec4(text).z, v.weak_text_alpha);
  c[ImGuiCol_WindowBg] = vec4(v.panel_fill);
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = vec4(v.window_fill);
  c[ImGuiCol_Border] = vec4(v.window_stroke.color);
  c[ImGuiCol_FrameBg] = vec4(v.text_edit_bg_color.value_or(v.extreme_bg_color));
  c[ImGuiCol_FrameBgHovered] = vec4(w.hovered.weak_bg_fill);
  c[ImGuiCol_FrameBgActive] = vec4(w.active.weak_bg_fill);
  c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = c[ImGuiCol_MenuBarBg] = vec4(v.panel_fill);
  c[ImGuiCol_Button] = vec4(w.inactive.weak_bg_fill);
  c[ImGuiCol_ButtonHovered] = vec4(w.hovered.weak_bg_fill);
  c[ImGuiCol_ButtonActive] = vec4(w.active.weak_bg_fill);
  c[ImGuiCol_Header] = vec4(w.open.bg_fill);
  c[ImGuiCol_HeaderHovered] = vec4(w.hovered.bg_fill);
  c[ImGuiCol_HeaderActive] = vec4(w.active.bg_fill);
  c[ImGuiCol_Separator] = vec4(w.noninteractive.bg_stroke.color);
  c[ImGuiCol_CheckMark] = c[ImGuiCol_SliderGrab] = vec4(w.inactive.fg_stroke.color);
  c[ImGuiCol_SliderGrabActive] = vec4(w.active.fg_stroke.color);
  c[ImGuiCol_TextSelectedBg] = vec4(v.selection_bg_fill);
  c[ImGuiCol_NavHighlight] = vec4(v.text_cursor_stroke.color);
  c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ScrollbarGrab] = vec4(w.inactive.bg_fill);
  c[ImGuiCol_ScrollbarGrabHovered] = vec4(w.hovered.bg_fill);
  c[ImGuiCol_ScrollbarGrabActive] = vec4(w.active.bg_fill);
  s.WindowRounding = radius_of(v.window_corner_radius);
  s.PopupRounding = radius_of(v.menu_corner_radius);
  s.ChildRounding = 0.0f;
  // ImGui has no rounding or border width per widget state, so the inactive state stands for all
  // of them.
  s.FrameRounding = radius_of(w.inactive.corner_radius);
  s.GrabRounding = s.FrameRounding;
  s.ScrollbarRounding = s.FrameRounding;
  s.WindowBorderSize = v.window_stroke.width;
  s.PopupBorderSize = v.window_stroke.width;
  s.FrameBorderSize = w.inactive.bg_stroke.width;
  s.ItemSpacing = {kit.spacing.item_spacing.x, kit.spacing.item_spacing.y};
  s.FramePadding = {kit.spacing.button_padding.x, kit.spacing.button_padding.y};
  s.WindowPadding = {kit.spacing.menu_margin.left, kit.spacing.menu_margin.top};
  s.ScrollbarSize = kit.spacing.scroll.bar_width;
  s.GrabMinSize = kit.spacing.scroll.handle_min_length;
  s.AntiAliasedLines = s.AntiAliasedFill = true;
}

}  // namespace

ImDrawData* FrameDriver::run(const FrameInput& input, const std::function<void(Region&)>& body) {
  UiPass pass(*context_);
  ImGuiIO& io = ImGui::GetIO();
  context_->begin_frame_clock(input.time, input.pixels_per_point);
  FontRegistry& fonts = context_->fonts();
  // NewFrame needs a built atlas. baked_ppp_ starts at 0, so the first frame with a positive scale
  // always bakes.
  if (fonts.needs_build() || baked_ppp_ != input.pixels_per_point || !io.Fonts->IsBuilt()) {
    if (!fonts.build(*io.Fonts, context_->textures(), input.pixels_per_point)) {
      // Clearing drops whatever the failed build left in the atlas before ImGui's default font
      // takes its place.
      io.Fonts->Clear();
      io.Fonts->AddFontDefault();
      io.Fonts->Build();
    }
    baked_ppp_ = input.pixels_per_point;
  }
  io.DisplaySize = {input.display_size.x, input.display_size.y};
  io.DisplayFramebufferScale = {input.pixels_per_point, input.pixels_per_point};
  // The first frame has no predecessor and counts as 1/60 s. Later, a repeated or backward time is
  // raised to 0.0001 s, since ImGui requires a positive delta.
  double dt = last_time_ < 0.0 ? 1.0 / 60.0 : input.time - last_time_;
  io.DeltaTime = static_cast<float>(std::max(dt, 1e-4));
  last_time_ = input.time;
  apply_to_imgui(*context_->style(), ImGui::GetStyle());
  io.MousePos = {input.pointer.x, input.pointer.y};
  io.MouseDown[0] = input.primary_down;

  ImGui::NewFrame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##olvan-root", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove);
  // Begin has already taken the zero padding and border, so popping here gives windows opened by
  // the body the kit's values again.
  ImGui::PopStyleVar(2);
  Region root(*context_, {{0, 0}, input.display_size}, ImGui::GetWindowDrawList());
  body(root);
  ImGui::End();
  ImGui::Render();
  return ImGui::GetDrawData();
}

DrawStatistics draw_statistics(const ImDrawData* data) {
  DrawStatistics stats;
  // ImGui has no draw data before its first Render; null gives all zeros.
  if (!data) return stats;
  stats.lists = data->CmdListsCount;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList* list = data->CmdLists[i];
    stats.commands += list->CmdBuffer.Size;
    stats.vertices += list->VtxBuffer.Size;
    stats.indices += list->IdxBuffer.Size;
  }
  return stats;
}

}  // namespace tarvel::ui
