#pragma once
// The window's SDL events as the toolkit's input events, recorded in the order SDL delivers them,
// and the toolkit's pointer cursors as SDL cursors.

#include <cstdint>
#include <optional>

#include "ui-toolkit/input.hpp"
#include "ui-toolkit/interaction.hpp"

union SDL_Event;

namespace tarvel::ui {

// The input event an SDL event stands for; none for events the toolkit does not take. Pointer
// positions are SDL window coordinates, which are points.
std::optional<InputEvent> input_event_from_sdl(const SDL_Event& event);

// The window an SDL event is for, as SDL's window id (0 when SDL knew of none, e.g. no window had
// the keyboard); none for events that belong to no window (quit, devices, the program's own).
std::optional<std::uint32_t> sdl_event_window_id(const SDL_Event& event);

// Shows a cursor (SDL's system cursors; grab and grabbing are drawn here, SDL has none).
void apply_sdl_cursor(CursorIcon cursor);

// Frees the cursors `apply_sdl_cursor` made, before SDL's video is shut down: a later start of SDL
// makes them anew instead of holding cursors SDL has already freed.
void release_sdl_cursors();

}  // namespace tarvel::ui
