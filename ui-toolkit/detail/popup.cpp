#include "ui-toolkit/popup.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

namespace tarvel::ui {
namespace {

constexpr ImGuiWindowFlags layer_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus;

constexpr float wheel_line_points = 40.0f;
constexpr float scroll_bar_width = 3.0f;
constexpr float tooltip_text_width = 320.0f;  // longer tooltips wrap
constexpr Vec2 tooltip_padding{8.0f, 5.0f};

bool contains(Rect r, Vec2 p) { return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y; }

// Whether `layer` is `popup` or one opened (directly or not) from it.
bool within_chain(const Interaction& in, WidgetId layer, WidgetId popup) {
    for (WidgetId l = layer; l.value != 0; l = in.popup_parent(l)) {
        if (l == popup) return true;
    }
    return false;
}

// Points the wheel moved the popup's contents by in this frame (positive: further down).
float wheel_points(const Interaction& in, float page) {
    float points = 0.0f;
    for (const InputEvent& e : in.events()) {
        if (e.kind != InputEvent::Kind::wheel) continue;
        const float unit = e.wheel_unit == WheelUnit::point  ? 1.0f
                           : e.wheel_unit == WheelUnit::line ? wheel_line_points
                                                             : page;
        points -= e.wheel.y * unit;
    }
    return points;
}

// The scroll offset that brings the focused widget of this popup into the visible band.
float scrolled_to_focus(const Interaction& in, WidgetId id, float scroll, float top, float bottom) {
    const auto& place = in.focused_place();
    if (!place || place->layer != id) return scroll;
    if (place->rect.min.y < top) return scroll - (top - place->rect.min.y);
    if (place->rect.max.y > bottom) return scroll + (place->rect.max.y - bottom);
    return scroll;
}

Color32 text_color(const KitStyle& style) {
    return style.visuals.override_text_color.value_or(style.visuals.widgets.noninteractive.fg_stroke.color);
}

}  // namespace

std::string popup_window_name(WidgetId id) { return fmt::format("##olvan-popup-{:016x}", id.value); }

Rect place_popup(const PopupAnchor& anchor, Vec2 size, Rect bounds) {
    const float w = std::min(size.x, std::max(0.0f, bounds.width()));
    const float h = std::min(size.y, std::max(0.0f, bounds.height()));
    const Rect& o = anchor.opener;
    float x = o.min.x, y = o.max.y + anchor.offset;
    if (anchor.side == PopupAnchor::Side::below) {
        if (y + h > bounds.max.y) {
            // Above the opener when it has room there; else as low as it fits, over the opener.
            y = o.min.y - anchor.offset - h >= bounds.min.y ? o.min.y - anchor.offset - h : bounds.max.y - h;
        }
    } else {
        x = o.max.x;
        y = o.min.y + anchor.offset;
        if (x + w > bounds.max.x) x = o.min.x - w >= bounds.min.x ? o.min.x - w : bounds.max.x - w;
    }
    x = std::clamp(x, bounds.min.x, std::max(bounds.min.x, bounds.max.x - w));
    y = std::clamp(y, bounds.min.y, std::max(bounds.min.y, bounds.max.y - h));
    return {{x, y}, {x + w, y + h}};
}

bool show_popup(const Region& parent, WidgetId id, Vec2 pos, float min_width, WidgetId opener,
                const std::function<void(Region&)>& body) {
    return show_anchored_popup(parent, id, PopupAnchor{.opener = {pos, pos}}, min_width, opener, body);
}

bool show_anchored_popup(const Region& parent, WidgetId id, const PopupAnchor& anchor, float min_width, WidgetId opener,
                         const std::function<void(Region&)>& body) {
    Context& context = parent.context();
    Interaction& in = context.interaction();
    if (!in.popup_open(id)) return false;
    // A press on the opener is the opener's to act on (it toggles the popup), even when the pointer
    // reached it in the same frame.
    if (in.primary_pressed() && in.pointer() && !in.hovered_last_frame(opener) && !in.hovered_this_frame(opener) &&
        !within_chain(in, in.layer_at(*in.pointer()), id)) {
        in.close_popup(id);
        return false;
    }
    WidgetId size_key = id.with("popup-size");
    WidgetId scroll_key = id.with("popup-scroll");
    Vec2 content = context.memory().get_temp<Vec2>(size_key).value_or(Vec2{min_width, 0.0f});
    content.x = std::max(content.x, min_width);
    bool sizing = in.in_sizing_pass(id);
    // The hidden pass only measures: the popup itself is drawn in the next frame, which nothing else
    // would ask for while the user waits without moving.
    if (sizing) context.request_repaint();
    const Margin& pad = parent.style()->spacing.menu_margin;

    const Rect outer = place_popup(anchor, {content.x + pad.left + pad.right, content.y + pad.top + pad.bottom},
                                   in.window_state().content);
    const float top = outer.min.y + pad.top, bottom = outer.max.y - pad.bottom;
    const float max_scroll = std::max(0.0f, content.y - (bottom - top));
    float scroll = context.memory().get_temp<float>(scroll_key).value_or(0.0f);
    if (max_scroll > 0.0f && in.pointer() && contains(outer, *in.pointer())) scroll += wheel_points(in, bottom - top);
    scroll = std::clamp(scroll, 0.0f, max_scroll);

    ImGui::SetNextWindowPos({outer.min.x, outer.min.y});
    ImGui::SetNextWindowSize({outer.width(), std::max(1.0f, outer.height())});
    if (sizing) ImGui::SetNextWindowBgAlpha(0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
    if (sizing) ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(popup_window_name(id).c_str(), nullptr, layer_flags);
    if (sizing) ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();

    Rect inner{{outer.min.x + pad.left, top - scroll}, {outer.min.x + pad.left + content.x, 1e9f}};
    // A child of the opener's region, so its tags (a scoped theme) reach into the popup.
    Region popup = parent.on_layer(inner, ImGui::GetWindowDrawList(), id);
    popup.set_clip(outer.shrink(1.0f));
    if (sizing) popup.set_invisible();
    body(popup);
    Vec2 extent = popup.content_max();
    const Vec2 measured{std::max(min_width, extent.x - inner.min.x), extent.y - inner.min.y};
    context.memory().insert_temp(size_key, measured);
    if (max_scroll > 0.0f && !sizing) {
        // The row a key moved to comes into view in the next frame.
        const float followed = std::clamp(scrolled_to_focus(in, id, scroll, top, bottom), 0.0f, max_scroll);
        if (followed != scroll) context.request_repaint();
        scroll = followed;
        const float view = bottom - top;
        const float handle = std::max(12.0f, view * view / content.y);
        const float handle_top = top + (view - handle) * scroll / max_scroll;
        ImGui::GetWindowDrawList()->AddRectFilled({outer.max.x - scroll_bar_width - 2.0f, handle_top},
                                                  {outer.max.x - 2.0f, handle_top + handle},
                                                  ImGui::GetColorU32(ImGuiCol_ScrollbarGrab), scroll_bar_width * 0.5f);
    }
    context.memory().insert_temp(scroll_key, scroll);
    // A press in the next frame lands where the measured popup will be, not where it was guessed.
    in.note_popup_shown(
        id, sizing ? place_popup(anchor, {measured.x + pad.left + pad.right, measured.y + pad.top + pad.bottom},
                                 in.window_state().content)
                   : outer);
    ImGui::End();
    return true;
}

void show_tooltip(const Region& region, const Response& response, std::string_view text, float font_size) {
    Context& context = region.context();
    Interaction& in = context.interaction();
    if (!region.visible() || !in.pointer()) return;
    const WidgetId top_layer = in.popup_order().empty() ? WidgetId{} : in.popup_order().back();
    if (region.layer() != top_layer) return;
    const std::optional<double> wait = in.tooltip_wait(response);
    if (!wait) return;
    if (*wait > 0.0) {
        context.request_repaint_after(*wait);
        return;
    }
    const FontChoice font{font_size, FontFamily::proportional()};
    const Vec2 text_size =
        Painter(nullptr, {}, 1.0f, &context.fonts(), nullptr).measure_text(font, text, tooltip_text_width);
    const Vec2 at = *in.pointer();
    // Below and right of the pointer, or above it where the window ends.
    const Rect outer = place_popup({.opener = {{at.x + 12.0f, at.y - 8.0f}, {at.x + 12.0f, at.y + 16.0f}}},
                                   {text_size.x + 2.0f * tooltip_padding.x, text_size.y + 2.0f * tooltip_padding.y},
                                   in.window_state().content);
    in.note_tooltip(std::string(text), outer);
    ImGui::SetNextWindowPos({outer.min.x, outer.min.y});
    ImGui::SetNextWindowSize({outer.width(), outer.height()});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::Begin("##olvan-tooltip", nullptr, layer_flags);
    ImGui::PopStyleVar();
    Painter(ImGui::GetWindowDrawList(), outer, 1.0f, &context.fonts(), nullptr)
        .text(outer.min + tooltip_padding, font, text, text_color(*region.style()), tooltip_text_width);
    ImGui::End();
}

}  // namespace tarvel::ui
