#pragma once
// What the editor's child window collects between two frames: the toolkit's input events in the order
// they came, capped so that an editor the host stopped ticking cannot grow without bound, with the
// pointer, button, modifier and focus state they leave behind. Pure bookkeeping over already decoded
// X events, so the rules can be checked without a display.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui-toolkit/input.hpp"

namespace tarvel::vst {

// The five pointer buttons a window can report; only the first three have a toolkit button.
enum class WindowButton : std::uint8_t { primary, secondary, middle, extra1, extra2 };

// At most this many events wait for a frame; the 513th empties the queue (see `queue_events`).
inline constexpr std::size_t max_window_events = 512;

struct WindowInput {
    std::vector<ui::InputEvent> events;
    ui::Vec2 pointer{};  // client pixels
    bool pointer_inside = false;
    std::array<bool, 5> pressed{};  // by WindowButton
    ui::Modifiers modifiers{};
    bool focused = false;
    bool focus_changed = false;  // a focus event since the last collection
};

// Queues events, keeping the cap: when they would not fit, everything queued is dropped, held
// buttons are released, and the new events start a fresh queue.
void queue_events(WindowInput& input, std::vector<ui::InputEvent> events);

// A pointer move at client pixels (x, y).
void window_pointer_moved(WindowInput& input, ui::Vec2 at, ui::Modifiers modifiers);
// A button press or release at (x, y): a move to the point, then the button (for toolkit buttons).
void window_button(WindowInput& input, WindowButton button, bool pressed, ui::Vec2 at, ui::Modifiers modifiers);
// One wheel step of `lines` lines (vertical: (0, lines); horizontal: (-lines, 0)) at (x, y).
void window_wheel(WindowInput& input, ui::Vec2 delta_lines, ui::Vec2 at, ui::Modifiers modifiers);
void window_pointer_left(WindowInput& input);
// Focus lost releases every button and clears the modifiers; either way the change is recorded.
void window_focus(WindowInput& input, bool focused);
// Every held button released at the current position, then the pointer gone.
void release_all_buttons(WindowInput& input);
// A key that has a toolkit key; others are not queued.
void window_key(WindowInput& input, ui::Key key, bool pressed, ui::Modifiers modifiers);
// One typed character: surrogates and values past U+10FFFF become U+FFFD, control characters are
// not queued.
void window_text(WindowInput& input, char32_t code_point);

// The toolkit key of an X keysym, from the same table the Windows build reads virtual keys with;
// none for a keysym the toolkit has no key for.
[[nodiscard]] std::optional<ui::Key> key_of_keysym(std::uint32_t keysym);

}  // namespace tarvel::vst
