#pragma once
// The frame's input as an ordered list of events, recorded from the window's events before ImGui sees
// them (ImGui 1.86 keeps only key and button states, no queue), and the keys a widget can name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-toolkit/geometry.hpp"

namespace tarvel::ui {

// The logical keys the kit and its users act on; `other` stands for every key without a name here.
enum class Key : std::uint8_t {
    other,
    tab,
    enter,
    space,
    escape,
    backspace,
    delete_key,
    insert,
    home,
    end,
    page_up,
    page_down,
    arrow_left,
    arrow_right,
    arrow_up,
    arrow_down,
    a,
    b,
    c,
    d,
    e,
    f,
    g,
    h,
    i,
    j,
    k,
    l,
    m,
    n,
    o,
    p,
    q,
    r,
    s,
    t,
    u,
    v,
    w,
    x,
    y,
    z,
    num0,
    num1,
    num2,
    num3,
    num4,
    num5,
    num6,
    num7,
    num8,
    num9,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    minus,
    equals,
    plus,
    period,
    comma,
    count
};

struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    bool none() const { return !ctrl && !shift && !alt && !super; }
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class PointerButton : std::uint8_t { primary, secondary, middle };

// What a wheel delta counts: points, lines (a mouse wheel's notches) or pages.
enum class WheelUnit : std::uint8_t { point, line, page };

struct InputEvent {
    enum class Kind : std::uint8_t { pointer_moved, pointer_button, pointer_left, key, text, wheel };
    Kind kind = Kind::pointer_moved;
    Vec2 pos{};  // pointer events
    PointerButton button = PointerButton::primary;
    bool pressed = false;  // buttons and keys: down (true) or up
    bool repeat = false;   // a key press the keyboard's auto-repeat made
    Key key = Key::other;
    Modifiers modifiers{};
    std::string text{};  // text events, UTF-8
    Vec2 wheel{};        // wheel events, in `wheel_unit`
    WheelUnit wheel_unit = WheelUnit::line;

    static InputEvent moved(Vec2 pos) { return {Kind::pointer_moved, pos}; }
    static InputEvent pointer(PointerButton button, bool pressed, Vec2 pos, Modifiers modifiers = {}) {
        InputEvent e{Kind::pointer_button, pos, button, pressed};
        e.modifiers = modifiers;
        return e;
    }
    static InputEvent key_event(Key key, bool pressed, Modifiers modifiers = {}) {
        InputEvent e{Kind::key};
        e.key = key;
        e.pressed = pressed;
        e.modifiers = modifiers;
        return e;
    }
    static InputEvent typed(std::string utf8) {
        InputEvent e{Kind::text};
        e.text = std::move(utf8);
        return e;
    }
};

// The English name of a key ("Delete", "A", "F5", "Down"); arrows are named "Down", "Left"….
std::string_view key_name(Key key);

// The text of a shortcut as the toolkit writes it: modifiers in the order Ctrl, Shift, Alt, Super,
// joined by "+", then the key's name.
std::string format_shortcut(Modifiers modifiers, Key key);

}  // namespace tarvel::ui
