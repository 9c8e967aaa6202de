/*
 * Translates one SDL event at a time into input records for an embedded plug-in editor, keeping no
 * state between calls. surface_input_for branches on the event type, scales pointer positions and
 * wheel distances by the mapping, and finds keys through surface_key_for and its constant table.
 * Key events use the modifiers stored in the event, while pointer, wheel and text events use the
 * keyboard state at the moment of translation, so an event translated late may carry different
 * modifiers. Whatever has no counterpart gives an empty vector.
 */
#include "tarvel/inserts/companion_window/detail/surface_input.hpp"

#include <array>
#include <string_view>

#include "base-core/text.hpp"

namespace tarvel::shell {
namespace {

using vst3::SurfaceKey;

struct KeyRow {
    SDL_Keycode sdl;
    SurfaceKey key;
};
// There are 37 rows for 35 keys because Enter and Equals are each reached from two SDL codes. Keep
// the array size equal to the number of rows: a larger size compiles but adds zero-filled rows,
// and code 0 is SDLK_UNKNOWN, which would then count as a known key.
constexpr std::array<KeyRow, 37> key_rows{{
    {SDLK_DOWN, SurfaceKey::DownArrow},
    {SDLK_LEFT, SurfaceKey::LeftArrow},
    {SDLK_RIGHT, SurfaceKey::RightArrow},
    {SDLK_UP, SurfaceKey::UpArrow},
    {SDLK_ESCAPE, SurfaceKey::Escape},
    {SDLK_TAB, SurfaceKey::Tab},
    {SDLK_BACKSPACE, SurfaceKey::Backspace},
    {SDLK_RETURN, SurfaceKey::Enter},
    {SDLK_KP_ENTER, SurfaceKey::Enter},
    {SDLK_SPACE, SurfaceKey::Space},
    {SDLK_INSERT, SurfaceKey::Insert},
    {SDLK_DELETE, SurfaceKey::Delete},
    {SDLK_HOME, SurfaceKey::Home},
    {SDLK_END, SurfaceKey::End},
    {SDLK_PAGEUP, SurfaceKey::PageUp},
    {SDLK_PAGEDOWN, SurfaceKey::PageDown},
    {SDLK_MINUS, SurfaceKey::Minus},
    {SDLK_EQUALS, SurfaceKey::Equals},
    {SDLK_PLUS, SurfaceKey::Equals},
    {SDLK_PERIOD, SurfaceKey::Period},
    {SDLK_COMMA, SurfaceKey::Comma},
    {SDLK_0, SurfaceKey::Digit0},
    {SDLK_1, SurfaceKey::Digit1},
    {SDLK_2, SurfaceKey::Digit2},
    {SDLK_3, SurfaceKey::Digit3},
    {SDLK_4, SurfaceKey::Digit4},
    {SDLK_5, SurfaceKey::Digit5},
    {SDLK_6, SurfaceKey::Digit6},
    {SDLK_7, SurfaceKey::Digit7},
    {SDLK_8, SurfaceKey::Digit8},
    {SDLK_9, SurfaceKey::Digit9},
    {SDLK_a, SurfaceKey::A},
    {SDLK_c, SurfaceKey::C},
    {SDLK_v, SurfaceKey::V},
    {SDLK_x, SurfaceKey::X},
    {SDLK_y, SurfaceKey::Y},
    {SDLK_z, SurfaceKey::Z},
}};

// Each KMOD mask covers the left and the right key, so either one sets the flag. The four values
// are positional: shift, control, alt, GUI.
vst3host::EmbeddedModifiers modifiers_of(Uint16 mod) {
    return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_GUI) != 0};
}

// For the SDL events that have no modifier field of their own: mouse, wheel and text.
vst3host::EmbeddedModifiers current_modifiers() { return modifiers_of(static_cast<Uint16>(SDL_GetModState())); }

// SDL counts left 1, middle 2, right 3, but the surface wants left 0, right 1, middle 2, so
// subtracting one would swap the right and middle buttons.
std::optional<std::uint8_t> surface_button(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<vst3::SurfaceKey> surface_key_for(SDL_Keycode key) {
    for (const KeyRow& row : key_rows) {
        if (row.sdl == key) return row.key;
    }
    return std::nullopt;
}

std::vector<vst3host::EmbeddedInputEvent> surface_input_for(const SDL_Event& event, const FrameMapping& mapping) {
    const float scale = mapping.frame_pixels_per_point;
    switch (event.type) {
        case SDL_MOUSEMOTION:
            return {vst3host::PointerMovedInput{event.motion.x * scale, event.motion.y * scale, current_modifiers()}};
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const auto button = surface_button(event.button.button);
            // Side buttons have no surface number, so their press and their release are both
            // dropped.
            if (!button) return {};
            return {vst3host::ButtonInput{*button, event.type == SDL_MOUSEBUTTONDOWN, event.button.x * scale,
                                          event.button.y * scale, current_modifiers()}};
        }
        case SDL_MOUSEWHEEL: {
            // SDL negates the distances when the direction is flipped, and this factor undoes
            // that. At scale 2, a y of -1 gives -1 * 48 * 2 = -96, or +96 when flipped.
            const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            return {vst3host::WheelInput{event.wheel.x * wheel_line_points * scale * flip,
                                         event.wheel.y * wheel_line_points * scale * flip, current_modifiers()}};
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The event's repeat flag is not looked at, so a held key gives another press record
            // for each repeat SDL sends.
            const auto key = surface_key_for(event.key.keysym.sym);
            if (!key) return {};
            return {vst3host::KeyInput{*key, event.type == SDL_KEYDOWN, modifiers_of(event.key.keysym.mod)}};
        }
        case SDL_TEXTINPUT: {
            std::vector<vst3host::EmbeddedInputEvent> records;
            std::string_view text(event.text.text);
            const auto modifiers = current_modifiers();
            while (!text.empty()) {
                const auto decoded = base::decode_utf8_front(text);
                // Bytes that do not decode are skipped one at a time, so valid text after them
                // still arrives. Each pass must shorten the view, or the loop would not end.
                if (!decoded) {
                    text.remove_prefix(1);
                    continue;
                }
                records.push_back(vst3host::TextInput{decoded->scalar, modifiers});
                text.remove_prefix(decoded->length);
            }
            return records;
        }
        case SDL_WINDOWEVENT:
            // Leaving is the one window event passed on; the others, such as a resize, give no
            // record.
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) return {vst3host::PointerLeftInput{}};
            return {};
        default:
            return {};
    }
}

}  // namespace tarvel::shell
