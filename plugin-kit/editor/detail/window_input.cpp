#include "plugin-kit/editor/window_input.hpp"

#include <X11/keysym.h>

#include <utility>

#include "base-core/text.hpp"

namespace tarvel::vst {
namespace {

using ui::InputEvent;
using ui::Key;

// Keysyms in a contiguous run mapped onto contiguous toolkit keys. The rows follow the virtual-key
// table of the Windows build; keys the toolkit has no key for (the punctuation keys, the keypad's
// operators, F13 to F24) have no row and are not queued.
struct KeysymRun {
    std::uint32_t first;
    std::uint32_t last;
    Key key;
};
constexpr KeysymRun keysym_runs[] = {
    {XK_BackSpace, XK_BackSpace, Key::backspace},
    {XK_Tab, XK_Tab, Key::tab},
    {XK_ISO_Left_Tab, XK_ISO_Left_Tab, Key::tab},
    {XK_Return, XK_Return, Key::enter},
    {XK_KP_Enter, XK_KP_Enter, Key::enter},
    {XK_Escape, XK_Escape, Key::escape},
    {XK_space, XK_space, Key::space},
    {XK_Prior, XK_Prior, Key::page_up},
    {XK_Next, XK_Next, Key::page_down},
    {XK_End, XK_End, Key::end},
    {XK_Home, XK_Home, Key::home},
    {XK_Left, XK_Left, Key::arrow_left},
    {XK_Up, XK_Up, Key::arrow_up},
    {XK_Right, XK_Right, Key::arrow_right},
    {XK_Down, XK_Down, Key::arrow_down},
    {XK_Insert, XK_Insert, Key::insert},
    {XK_Delete, XK_Delete, Key::delete_key},
    {XK_0, XK_9, Key::num0},
    {XK_KP_0, XK_KP_9, Key::num0},
    {XK_a, XK_z, Key::a},
    {XK_A, XK_Z, Key::a},
    {XK_F1, XK_F12, Key::f1},
};

InputEvent pointer_event(WindowButton button, bool pressed, ui::Vec2 at, ui::Modifiers modifiers) {
    const auto toolkit = static_cast<ui::PointerButton>(static_cast<std::uint8_t>(button));
    return InputEvent::pointer(toolkit, pressed, at, modifiers);
}

bool has_toolkit_button(WindowButton button) { return button <= WindowButton::middle; }

// The releases of every held button at the current position and the pointer gone, clearing the
// pressed state; not capped, so the cap can use it.
std::vector<InputEvent> releases(WindowInput& input) {
    std::vector<InputEvent> events;
    for (std::size_t b = 0; b < input.pressed.size(); ++b) {
        if (!std::exchange(input.pressed[b], false)) continue;
        const auto button = static_cast<WindowButton>(b);
        if (has_toolkit_button(button)) events.push_back(pointer_event(button, false, input.pointer, input.modifiers));
    }
    events.push_back({InputEvent::Kind::pointer_left});
    return events;
}

}  // namespace

void queue_events(WindowInput& input, std::vector<InputEvent> events) {
    if (input.events.size() + events.size() > max_window_events) {
        // A host that stopped ticking the editor: what is queued is stale. Start over from a clean
        // pointer state (the toolkit has no focus event; the focus change is kept as a flag).
        input.events = releases(input);
        input.focus_changed = true;
    }
    for (InputEvent& event : events) input.events.push_back(std::move(event));
}

void window_pointer_moved(WindowInput& input, ui::Vec2 at, ui::Modifiers modifiers) {
    input.modifiers = modifiers;
    input.pointer = at;
    input.pointer_inside = true;
    InputEvent moved = InputEvent::moved(at);
    moved.modifiers = modifiers;
    queue_events(input, {std::move(moved)});
}

void window_button(WindowInput& input, WindowButton button, bool pressed, ui::Vec2 at, ui::Modifiers modifiers) {
    input.modifiers = modifiers;
    input.pointer = at;
    input.pointer_inside = true;
    input.pressed[static_cast<std::size_t>(button)] = pressed;
    InputEvent moved = InputEvent::moved(at);
    moved.modifiers = modifiers;
    std::vector<InputEvent> events{std::move(moved)};
    if (has_toolkit_button(button)) events.push_back(pointer_event(button, pressed, at, modifiers));
    queue_events(input, std::move(events));
}

void window_wheel(WindowInput& input, ui::Vec2 delta_lines, ui::Vec2 at, ui::Modifiers modifiers) {
    input.modifiers = modifiers;
    input.pointer = at;
    input.pointer_inside = true;
    InputEvent wheel{InputEvent::Kind::wheel};
    wheel.wheel = delta_lines;
    wheel.modifiers = modifiers;
    queue_events(input, {InputEvent::moved(at), std::move(wheel)});
}

void window_pointer_left(WindowInput& input) {
    input.pointer_inside = false;
    queue_events(input, {{InputEvent::Kind::pointer_left}});
}

void release_all_buttons(WindowInput& input) {
    std::vector<InputEvent> events = releases(input);
    input.pointer_inside = false;
    queue_events(input, std::move(events));
}

void window_focus(WindowInput& input, bool focused) {
    input.focused = focused;
    input.focus_changed = true;
    if (focused) return;
    release_all_buttons(input);
    input.modifiers = {};
}

void window_key(WindowInput& input, Key key, bool pressed, ui::Modifiers modifiers) {
    input.modifiers = modifiers;
    queue_events(input, {InputEvent::key_event(key, pressed, modifiers)});
}

void window_text(WindowInput& input, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return;
    std::string text;
    base::append_utf8(text, c);
    queue_events(input, {InputEvent::typed(std::move(text))});
}

std::optional<Key> key_of_keysym(std::uint32_t keysym) {
    for (const KeysymRun& run : keysym_runs) {
        if (keysym >= run.first && keysym <= run.last) {
            return static_cast<Key>(static_cast<std::uint32_t>(run.key) + (keysym - run.first));
        }
    }
    return std::nullopt;
}

}  // namespace tarvel::vst
