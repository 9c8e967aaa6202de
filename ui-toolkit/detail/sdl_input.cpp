/*
 * Translates SDL events into the toolkit's input events and shows its cursor icons through SDL.
 * Each event is converted on its own, with nothing kept between calls, and one without a
 * counterpart gives nullopt. Cursors do outlive a call: they sit in one static table, are made on
 * first use and are freed together, which has to happen while SDL's video is still up.
 */
#include "ui-toolkit/sdl_input.hpp"

#include <SDL.h>

#include <array>

namespace tarvel::ui {
namespace {

struct KeyOfSdl {
    SDL_Keycode sdl;
    Key key;
};
// Keys that the ranges in key_of do not cover. Both Enter keys map to Key::enter, so later code
// cannot tell them apart.
constexpr KeyOfSdl sdl_keys[] = {
    {SDLK_TAB, Key::tab},           {SDLK_RETURN, Key::enter},      {SDLK_KP_ENTER, Key::enter},
    {SDLK_SPACE, Key::space},       {SDLK_ESCAPE, Key::escape},     {SDLK_BACKSPACE, Key::backspace},
    {SDLK_DELETE, Key::delete_key}, {SDLK_INSERT, Key::insert},     {SDLK_HOME, Key::home},
    {SDLK_END, Key::end},           {SDLK_PAGEUP, Key::page_up},    {SDLK_PAGEDOWN, Key::page_down},
    {SDLK_LEFT, Key::arrow_left},   {SDLK_RIGHT, Key::arrow_right}, {SDLK_UP, Key::arrow_up},
    {SDLK_DOWN, Key::arrow_down},   {SDLK_MINUS, Key::minus},       {SDLK_EQUALS, Key::equals},
    {SDLK_PLUS, Key::plus},         {SDLK_PERIOD, Key::period},     {SDLK_COMMA, Key::comma}};

// Searches the table first, then three ranges. A code found in none of them becomes Key::other, so
// the key press still produces an event.
Key key_of(SDL_Keycode code) {
    for (const auto& [sdl, key] : sdl_keys) {
        if (sdl == code) return key;
    }
    // The arithmetic needs the letters, digits and function keys of Key to be declared in the same
    // unbroken order as SDL's codes: SDLK_c is two past SDLK_a and gives the key two past Key::a.
    if (code >= SDLK_a && code <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::a) + (code - SDLK_a));
    if (code >= SDLK_0 && code <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::num0) + (code - SDLK_0));
    if (code >= SDLK_F1 && code <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::f1) + (code - SDLK_F1));
    return Key::other;
}

// Each KMOD mask covers the left and the right key, so either one sets the modifier.
Modifiers modifiers_of(Uint16 mod) {
    return {(mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_GUI) != 0};
}

// Side buttons have no counterpart here; the caller drops their events on nullopt.
std::optional<PointerButton> button_of(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return PointerButton::primary;
        case SDL_BUTTON_RIGHT:
            return PointerButton::secondary;
        case SDL_BUTTON_MIDDLE:
            return PointerButton::middle;
        default:
            return std::nullopt;
    }
}

// A 16 × 16 hand, open or closed, as SDL's 1-bit cursor data ('X' black, '.' white, ' ' clear).
SDL_Cursor* hand_cursor(bool closed) {
    static constexpr const char* open_hand[16] = {
        "       XX       ", "   XX X..X XX   ", "  X..XX..XX..X  ", "  X..XX..XX..X X",
        "   X..X..X..XX.X", "   X..X..X..X..X", " XX X.......X..X", "X..XX..........X",
        "X...X.........X ", " X............X ", "  X...........X ", "  X..........X  ",
        "   X.........X  ", "    X.......X   ", "     X......X   ", "     X......X   "};
    static constexpr const char* closed_hand[16] = {
        "                ", "                ", "                ", "    XX XX XX    ",
        "   X..X..X..XX  ", "   X.........X.X", "    X..........X", "   XX..........X",
        "  X...........X ", "  X...........X ", "  X..........X  ", "   X.........X  ",
        "    X.......X   ", "     X......X   ", "     X......X   ", "                "};
    const char* const* art = closed ? closed_hand : open_hand;
    // 16 rows of two bytes each. They start at zero because the loop below only sets bits.
    std::array<Uint8, 32> data{}, mask{};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10, y = 3 falls in byte 3 * 2
            // + 1 = 7, at bit 7 - 2 = 5.
            int bit = 7 - (x % 8), byte = y * 2 + x / 8;
            char c = art[y][x];
            // SDL reads the two bits together: data 1 with mask 1 is black, 0 with 1 is white, 0
            // with 0 is clear. So 'X' sets both and '.' only the mask.
            if (c == 'X') data[byte] |= static_cast<Uint8>(1 << bit);
            if (c != ' ') mask[byte] |= static_cast<Uint8>(1 << bit);
        }
    }
    // The hot spot (8, 8) is the same for both hands, so the point under the cursor does not shift
    // when one replaces the other.
    return SDL_CreateCursor(data.data(), mask.data(), 16, 16, 8, 8);
}

// The caller owns the result, which is null when SDL cannot create the cursor.
SDL_Cursor* make_cursor(CursorIcon cursor) {
    switch (cursor) {
        case CursorIcon::normal:
            return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        case CursorIcon::pointing_hand:
            return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
        case CursorIcon::text:
            return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
        case CursorIcon::resize_horizontal:
            return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE);
        case CursorIcon::resize_vertical:
            return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS);
        case CursorIcon::resize_nesw:
            return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENESW);
        case CursorIcon::resize_nwse:
            return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENWSE);
        case CursorIcon::grab:
            return hand_cursor(false);
        case CursorIcon::grabbing:
            return hand_cursor(true);
        case CursorIcon::not_allowed:
            return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_NO);
    }
    return nullptr;
}

}  // namespace

std::optional<InputEvent> input_event_from_sdl(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEMOTION:
            return InputEvent::moved({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            auto button = button_of(e.button.button);
            if (!button) return std::nullopt;
            // SDL's mouse button events carry no modifiers, so the current keyboard state is asked
            // for them.
            return InputEvent::pointer(*button, e.type == SDL_MOUSEBUTTONDOWN,
                                       {static_cast<float>(e.button.x), static_cast<float>(e.button.y)},
                                       modifiers_of(static_cast<Uint16>(SDL_GetModState())));
        }
        case SDL_MOUSEWHEEL: {
            // The precise values keep fractions of a wheel step that SDL's whole-number fields
            // lose. The wheel unit stays at InputEvent's default.
            InputEvent w{InputEvent::Kind::wheel};
            w.wheel = {e.wheel.preciseX, e.wheel.preciseY};
            return w;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) return InputEvent{InputEvent::Kind::pointer_left};
            return std::nullopt;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            InputEvent key =
                InputEvent::key_event(key_of(e.key.keysym.sym), e.type == SDL_KEYDOWN, modifiers_of(e.key.keysym.mod));
            // A held key arrives as further key-down events; this flag is what tells them from a
            // new press.
            key.repeat = e.key.repeat != 0;
            return key;
        }
        case SDL_TEXTINPUT:
            // Text comes apart from the key events, after the keyboard layout or input method has
            // been applied, so one key press can yield both.
            return InputEvent::typed(e.text.text);
        default:
            return std::nullopt;
    }
}

// Covers more event types than the conversion above, such as fingers and drops, so an event can
// have a window here and still convert to nothing. For types not listed the result is nullopt.
std::optional<std::uint32_t> sdl_event_window_id(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT:
            return e.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return e.key.windowID;
        case SDL_TEXTEDITING:
            return e.edit.windowID;
        case SDL_TEXTEDITING_EXT:
            return e.editExt.windowID;
        case SDL_TEXTINPUT:
            return e.text.windowID;
        case SDL_MOUSEMOTION:
            return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return e.button.windowID;
        case SDL_MOUSEWHEEL:
            return e.wheel.windowID;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            return e.tfinger.windowID;
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPBEGIN:
        case SDL_DROPCOMPLETE:
            return e.drop.windowID;
        default:
            return std::nullopt;
    }
}

namespace {
// The cursors made so far, one per icon, valid until SDL's video is shut down.
std::array<SDL_Cursor*, 10>& made_cursors() {
    // Indexed by the icon's value without a check: a new CursorIcon needs a larger array as well
    // as a case in make_cursor.
    static std::array<SDL_Cursor*, 10> cursors{};
    return cursors;
}
}  // namespace

void apply_sdl_cursor(CursorIcon cursor) {
    auto& slot = made_cursors()[static_cast<std::size_t>(cursor)];
    // An empty slot means not made yet or failed before, so a failed cursor is tried again on the
    // next call.
    if (!slot) slot = make_cursor(cursor);
    // Leaves SDL alone when the cursor is already the current one, which suits a call in every
    // frame. If none could be made, the old cursor stays.
    if (slot && SDL_GetCursor() != slot) SDL_SetCursor(slot);
}

void release_sdl_cursors() {
    for (SDL_Cursor*& cursor : made_cursors()) {
        if (cursor != nullptr) SDL_FreeCursor(cursor);
        // Clearing the slot keeps a freed pointer from being used again: a second release does
        // nothing, and the next apply_sdl_cursor makes a new cursor.
        cursor = nullptr;
    }
}

}  // namespace tarvel::ui
