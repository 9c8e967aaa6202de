/*
 * Runs one ImGui frame: input becomes interaction events, ImGui io and style, the body draws into
 * a root window filling the display, then popups are stacked and ImGui's draw data is returned.
 * Fonts are built and input is fed before ImGui::NewFrame, and the hook that takes keys back from
 * ImGui is set only while the frame lasts. The driver keeps the last time, pointer, button state
 * and pixel density to compare the next frame with.
 */
#include "ui-toolkit/frame.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "ui-toolkit/popup.hpp"
#include "ui-toolkit/ui_lock.hpp"

namespace tarvel::ui {
namespace {

// Kit colours are premultiplied while ImGui's style wants straight alpha, so alpha is divided out
// first: {64, 0, 0, 128} becomes red 128 at alpha 128, about 0.5 each.
ImVec4 vec4(Color32 c) {
    std::uint32_t w = straight_alpha_word(c);
    return ImGui::ColorConvertU32ToFloat4(w);
}

float radius_of(const CornerRadius& r) { return std::max({r.nw, r.ne, r.sw, r.se}); }

// What ImGui's own widgets can take from our style; the rest stays with the kit's painters.
void apply_to_imgui(const KitStyle& kit, ImGuiStyle& s) {
    const Visuals& v = kit.visuals;
    const WidgetStates& w = v.widgets;
    s = ImGuiStyle();
    if (v.dark_mode) ImGui::StyleColorsDark(&s);
    else ImGui::StyleColorsLight(&s);
    Color32 text = v.override_text_color.value_or(w.noninteractive.fg_stroke.color);
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = vec4(text);
    c[ImGuiCol_TextDisabled] = v.weak_text_color ? vec4(*v.weak_text_color)
                                                 : ImVec4(vec4(text).x, vec4(text).y, vec4(text).z, v.weak_text_alpha);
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

struct ImGuiKeyOfOurs {
    ImGuiKey imgui;
    Key key;
};
// Key numbers double as indices into KeysDown, so each pair becomes a KeyMap entry. Enter and
// keypad Enter share Key::enter, so ImGui cannot tell them apart.
constexpr ImGuiKeyOfOurs imgui_keys[] = {{ImGuiKey_Tab, Key::tab},
                                         {ImGuiKey_LeftArrow, Key::arrow_left},
                                         {ImGuiKey_RightArrow, Key::arrow_right},
                                         {ImGuiKey_UpArrow, Key::arrow_up},
                                         {ImGuiKey_DownArrow, Key::arrow_down},
                                         {ImGuiKey_PageUp, Key::page_up},
                                         {ImGuiKey_PageDown, Key::page_down},
                                         {ImGuiKey_Home, Key::home},
                                         {ImGuiKey_End, Key::end},
                                         {ImGuiKey_Insert, Key::insert},
                                         {ImGuiKey_Delete, Key::delete_key},
                                         {ImGuiKey_Backspace, Key::backspace},
                                         {ImGuiKey_Space, Key::space},
                                         {ImGuiKey_Enter, Key::enter},
                                         {ImGuiKey_Escape, Key::escape},
                                         {ImGuiKey_KeyPadEnter, Key::enter},
                                         {ImGuiKey_A, Key::a},
                                         {ImGuiKey_C, Key::c},
                                         {ImGuiKey_V, Key::v},
                                         {ImGuiKey_X, Key::x},
                                         {ImGuiKey_Y, Key::y},
                                         {ImGuiKey_Z, Key::z}};

// The events a frame given only as states stands for.
std::vector<InputEvent> events_from_states(const FrameInput& input, Vec2 last_pointer, bool last_down) {
    // A negative coordinate means no pointer. The move goes before the button change, so a press
    // lands where the pointer now is: from (10, 10) up to (12, 10) down gives a move, then a press
    // at (12, 10).
    std::vector<InputEvent> events;
    bool present = input.pointer.x >= 0.0f && input.pointer.y >= 0.0f;
    if (present && input.pointer != last_pointer) events.push_back(InputEvent::moved(input.pointer));
    if (!present && last_pointer.x >= 0.0f) events.push_back({InputEvent::Kind::pointer_left});
    if (input.primary_down != last_down)
        events.push_back(InputEvent::pointer(PointerButton::primary, input.primary_down, input.pointer));
    return events;
}

// ImGui 1.86 sees keys only as held or not at the start of a frame. A key pressed and released
// since the last frame counts as held for this one frame, with the modifiers it was pressed with,
// so the shortest tap reaches ImGui's widgets (ImGui sees its release in the next frame).
Modifiers modifiers_of_taps(const Interaction& in) {
    // Starts from the held modifiers and adds those of each press: for Ctrl+C tapped between two
    // frames, ctrl comes from the event even when no longer held.
    Modifiers m = in.modifiers();
    for (const InputEvent& e : in.events()) {
        if (e.kind != InputEvent::Kind::key || !e.pressed || e.key == Key::other) continue;
        m.ctrl |= e.modifiers.ctrl;
        m.shift |= e.modifiers.shift;
        m.alt |= e.modifiers.alt;
        m.super |= e.modifiers.super;
    }
    return m;
}

// Our input into ImGui's io: keys ImGui may see, characters, the pointer and its buttons.
void feed_imgui(ImGuiIO& io, const Interaction& in) {
    for (const auto& [imgui, key] : imgui_keys) io.KeyMap[imgui] = static_cast<int>(key);
    for (int k = 0; k < static_cast<int>(Key::count); ++k) {
        const auto key = static_cast<Key>(k);
        // A key counts as down if it is held or was pressed within the frame, unless it is already
        // hidden from ImGui; keys consumed later in the frame go through hide_from_imgui instead.
        io.KeysDown[k] = (in.key_held(key) || in.key_pressed_in_frame(key)) && !in.hidden_from_imgui(key);
    }
    Modifiers m = modifiers_of_taps(in);
    io.KeyCtrl = m.ctrl;
    io.KeyShift = m.shift;
    io.KeyAlt = m.alt;
    io.KeySuper = m.super;
    std::string text = in.unconsumed_text();
    if (!text.empty()) io.AddInputCharactersUTF8(text.c_str());
    std::optional<Vec2> pointer = in.pointer();
    io.MousePos = pointer ? ImVec2(pointer->x, pointer->y) : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = in.primary_down();
    // The primary button comes from the interaction's state, the others only from events, so io
    // keeps their last value between events. Wheel steps add up: two events of 1 scroll by 2.
    for (const InputEvent& e : in.events()) {
        if (e.kind == InputEvent::Kind::pointer_button && e.button != PointerButton::primary) {
            io.MouseDown[e.button == PointerButton::secondary ? 1 : 2] = e.pressed;
        } else if (e.kind == InputEvent::Kind::wheel) {
            io.MouseWheel += e.wheel.y;
            io.MouseWheelH += e.wheel.x;
        }
    }
}

// Takes a key back from ImGui in mid-frame, so no widget drawn after the consumption sees it.
void hide_from_imgui(Key key) {
    ImGuiIO& io = ImGui::GetIO();
    auto k = static_cast<int>(key);
    io.KeysDown[k] = false;
    // By the time widgets run, NewFrame has worked out this frame's durations, and ImGui's press
    // test reads them; -1 is its mark for a key that is up.
    io.KeysDownDuration[k] = -1.0f;
    // Space also arrives as a typed character, so clearing its key state alone would not keep a
    // text field from inserting it. One queued space is removed per call.
    if (key == Key::space) {
        auto& queue = io.InputQueueCharacters;
        for (int i = 0; i < queue.Size; ++i) {
            if (queue[i] == ' ') {
                queue.erase(queue.Data + i);
                break;
            }
        }
    }
}

}  // namespace

ImDrawData* FrameDriver::run(const FrameInput& input, const std::function<void(Region&)>& body) {
    UiPass pass(*context_);
    ImGuiIO& io = ImGui::GetIO();
    context_->begin_frame_clock(input.time, input.pixels_per_point);
    FontRegistry& fonts = context_->fonts();
    // A new pixel density needs a new bake, as glyphs are rasterized in pixels. This has to happen
    // before NewFrame, which expects a built atlas and locks it until the frame ends.
    if (fonts.needs_build() || baked_ppp_ != input.pixels_per_point || !io.Fonts->IsBuilt()) {
        if (!fonts.build(*io.Fonts, context_->textures(), input.pixels_per_point)) {
            io.Fonts->Clear();
            io.Fonts->AddFontDefault();
            io.Fonts->Build();
        }
        baked_ppp_ = input.pixels_per_point;
    }
    // Pairs with finish_frame after the body, which stands left of the || so that it runs even
    // when needs_build is true.
    fonts.start_frame();
    io.DisplaySize = {input.display_size.x, input.display_size.y};
    io.DisplayFramebufferScale = {input.pixels_per_point, input.pixels_per_point};
    // A negative last_time_ means no frame has run, so a sixtieth of a second stands in. ImGui
    // asserts on a delta of zero or less, so two frames with the same time get 0.0001 s.
    double dt = last_time_ < 0.0 ? 1.0 / 60.0 : input.time - last_time_;
    io.DeltaTime = static_cast<float>(std::max(dt, 1e-4));
    last_time_ = input.time;
    apply_to_imgui(*context_->style(), ImGui::GetStyle());
    Interaction& in = context_->interaction();
    std::vector<InputEvent> events = input.events;
    // States are compared only if the frame brings no events, but they are stored either way, so a
    // later frame without events is measured against the latest ones.
    if (events.empty()) events = events_from_states(input, last_pointer_, last_primary_down_);
    last_pointer_ = input.pointer;
    last_primary_down_ = input.primary_down;
    std::optional<Vec2> pointer = in.pointer();
    in.begin_frame(input.time, std::move(events), pointer);
    WindowState window = input.window;
    if (!(window.content.width() > 0.0f) || !(window.content.height() > 0.0f))
        window.content = {{0, 0}, input.display_size};
    in.set_window_state(window);
    in.set_hide_hook(hide_from_imgui);
    feed_imgui(io, in);

    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##olvan-root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove);
    // Popped right after Begin, so zero padding and border apply to the root window alone and
    // windows the body opens use the kit's values.
    ImGui::PopStyleVar(2);
    Region root(*context_, {{0, 0}, input.display_size}, ImGui::GetWindowDrawList());
    body(root);
    // Painted after the body, into the draw list and clip recorded with the outline, so content
    // drawn earlier into that list cannot cover it.
    if (const auto& outline = in.focus_outline()) {
        Painter p(static_cast<ImDrawList*>(outline->draw_list), outline->clip, 1.0f, &fonts, nullptr);
        p.rect(outline->rect, 0.0f, {}, {1.0f, outline->color}, StrokeKind::inside);
    }
    ImGui::End();
    // Our popup order decides the stacking; ImGui never raises a window on its own.
    for (WidgetId id : in.popup_order()) {
        // The lookup gives null for a popup ImGui has not created, and Active is false for one not
        // drawn this frame. With order a, b, raising b last leaves it above a.
        if (ImGuiWindow* w = ImGui::FindWindowByName(popup_window_name(id).c_str()); w && w->Active) {
            ImGui::BringWindowToDisplayFront(w);
        }
    }
    if (ImGuiWindow* w = ImGui::FindWindowByName("##olvan-tooltip"); w && w->Active)
        ImGui::BringWindowToDisplayFront(w);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // InputTextState keeps its ID after a field loses focus, so it counts only while it matches
    // the active item.
    bool editing = g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId;
    // ImGui ids have 32 bits, so the set top bit leaves them intact: 0x1234 becomes
    // 0x8000000000001234.
    in.set_text_field_active(editing, WidgetId{0x8000000000000000ull | g.ActiveId});
    in.end_frame();
    in.set_hide_hook({});
    // A glyph left out for want of room in the atlas is baked in the next frame, which nothing else
    // may ask for.
    if (fonts.finish_frame() || fonts.needs_build()) context_->request_repaint();
    // The returned draw data belongs to ImGui and is valid until the next NewFrame.
    ImGui::Render();
    return ImGui::GetDrawData();
}

DrawStatistics draw_statistics(const ImDrawData* data) {
    DrawStatistics stats;
    // A null pointer, as GetDrawData gives before the first Render, returns the default
    // statistics.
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
