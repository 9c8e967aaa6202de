/*
 * Shows an editable one-line field by placing ImGui's own input widget, with its frame made
 * transparent, over a given rectangle, and reports what happened to it in this frame. ImGui works
 * on the caller's string through on_edit, which resizes it and applies the character limit. The
 * call has to come inside an ImGui window, and each font, style and ID it pushes is popped before
 * it returns.
 */
#include "ui-toolkit/text_field.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace tarvel::ui {
namespace {

// Reaches on_edit through ImGui's user data pointer, so it only has to live for one input call. A
// max_characters of 0 means no limit.
struct Edit {
    std::string* text;
    std::size_t max_characters;
};

int on_edit(ImGuiInputTextCallbackData* data) {
    auto* edit = static_cast<Edit*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        // Resizing can move the string's storage, so ImGui must be given the new pointer or it
        // would go on writing to the old one.
        edit->text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = edit->text->data();
    } else if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
        // Typed and pasted characters both pass here, one at a time: refuse those beyond the limit.
        ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetItemID());
        std::size_t now = state ? static_cast<std::size_t>(state->CurLenW) : count_characters(*edit->text);
        // A typed character replaces the selection, so selected characters count as free room:
        // with a limit of 8, 8 present and 3 selected, 8 - 3 = 5 lets it in.
        std::size_t selected = state && state->HasSelection()
                                   ? static_cast<std::size_t>(std::abs(state->Stb.select_end - state->Stb.select_start))
                                   : 0;
        if (edit->max_characters && now - selected >= edit->max_characters) return 1;
    }
    return 0;
}

}  // namespace

// Counts each byte that is not a UTF-8 continuation byte (10xxxxxx). U+266F is E2 99 AF: only E2
// counts, so it is one character.
std::size_t count_characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TextFieldResponse show_text_field(const Region& region, Rect rect, WidgetId id, std::string& text,
                                  const TextFieldLook& look) {
    TextFieldResponse out{.rect = rect};
    if (!region.visible()) return out;
    ImFont* font = region.context().fonts().resolve(look.font);
    if (!font) return out;
    // ImGui lays the field out itself: its glyphs must be in the atlas first (a character typed in
    // this frame is baked for the next).
    region.context().fonts().ensure_glyphs(*font, text);
    region.context().fonts().ensure_glyphs(*font, look.hint);
    ImGui::PushFont(font);
    ImGui::SetWindowFontScale(look.font.size / font->FontSize);
    float height = ImGui::GetFontSize();
    // Centres the line and makes ImGui's frame as high as the rectangle: height 26 with 16-point
    // text gives 5 above and below.
    float pad = std::max(0.0f, (rect.height() - height) / 2.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0.0f, pad});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
    ImGui::PushStyleColor(ImGuiCol_Text, straight_alpha_word(look.text));
    // Sets the ID seed outright, so the field's ImGui state follows `id` alone, though all fields
    // share the label "##field".
    ImGui::PushOverrideID(fold_to_imgui_id(id));
    ImGui::SetCursorScreenPos({rect.min.x, rect.min.y});
    ImGui::SetNextItemWidth(rect.width());
    Edit edit{&text, look.max_characters};
    // Copied because a string_view need not end in the zero that ImGui expects.
    std::string hint(look.hint);
    if (!region.enabled()) ImGui::BeginDisabled();
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackCharFilter;
    out.changed =
        ImGui::InputTextWithHint("##field", hint.c_str(), text.data(), text.capacity() + 1, flags, on_edit, &edit);
    if (!region.enabled()) ImGui::EndDisabled();
    out.hovered = ImGui::IsItemHovered();
    out.editing = ImGui::IsItemActive();
    out.lost_focus = ImGui::IsItemDeactivated();
    // Clicking elsewhere or pressing Escape ends editing too; the key state singles out Enter.
    out.enter_pressed = out.lost_focus && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                                           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false));
    ImGui::PopID();
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
    if (out.hovered) region.context().interaction().set_cursor(CursorIcon::text);
    return out;
}

}  // namespace tarvel::ui
