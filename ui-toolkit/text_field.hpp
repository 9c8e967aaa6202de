#pragma once
// A one-line text field edited in place: ImGui's own text input (cursor, selection, clipboard,
// undo) with a hint shown while empty, a limit in characters, a font of the registry and one text
// colour, over a transparent frame that the caller paints.

#include <cstddef>
#include <string>
#include <string_view>

#include "ui-toolkit/region.hpp"

namespace tarvel::ui {

struct TextFieldLook {
    FontChoice font;
    Color32 text{};
    std::string_view hint;
    std::size_t max_characters = 0;  // 0: no limit
};

// What the field did this frame.
struct TextFieldResponse {
    Rect rect{};
    bool hovered = false;
    bool editing = false;        // the field holds the keyboard
    bool changed = false;        // the text changed
    bool lost_focus = false;     // editing ended this frame
    bool enter_pressed = false;  // Enter (or keypad Enter) ended it
};

// Shows the field in `rect` (its height follows the font; it is centred vertically) and edits `text`.
TextFieldResponse show_text_field(const Region& region, Rect rect, WidgetId id, std::string& text,
                                  const TextFieldLook& look);

// The number of UTF-8 characters of a text.
std::size_t count_characters(std::string_view text);

}  // namespace tarvel::ui
