/*
 * Turns keys into display names and joins them with the set modifiers into shortcut labels such as
 * "Ctrl+Shift+S".
 */
#include "ui-toolkit/input.hpp"

#include <array>

namespace tarvel::ui {
namespace {

// Indexed by the key's numeric value, so the order must follow Key exactly. The size comes from
// Key::count: too many names fail to compile, but too few leave empty names at the end.
constexpr std::array<std::string_view, static_cast<std::size_t>(Key::count)> key_names{
    "Unknown", "Tab",      "Enter", "Space", "Escape", "Backspace", "Delete", "Insert", "Home", "End",
    "PageUp",  "PageDown", "Left",  "Right", "Up",     "Down",      "A",      "B",      "C",    "D",
    "E",       "F",        "G",     "H",     "I",      "J",         "K",      "L",      "M",    "N",
    "O",       "P",        "Q",     "R",     "S",      "T",         "U",      "V",      "W",    "X",
    "Y",       "Z",        "0",     "1",     "2",      "3",         "4",      "5",      "6",    "7",
    "8",       "9",        "F1",    "F2",    "F3",     "F4",        "F5",     "F6",     "F7",   "F8",
    "F9",      "F10",      "F11",   "F12",   "-",      "=",         "+",      ".",      ","};

}  // namespace

std::string_view key_name(Key key) {
    auto index = static_cast<std::size_t>(key);
    // A value outside the table, Key::count included, reads as "Unknown".
    return index < key_names.size() ? key_names[index] : key_names[0];
}

std::string format_shortcut(Modifiers modifiers, Key key) {
    std::string text;
    if (modifiers.ctrl) text += "Ctrl+";
    if (modifiers.shift) text += "Shift+";
    if (modifiers.alt) text += "Alt+";
    if (modifiers.super) text += "Super+";
    text += key_name(key);
    return text;
}

}  // namespace tarvel::ui
