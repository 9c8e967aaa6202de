#pragma once
// The display as a person meets it: what the X server shows of a window, read back from the server
// rather than from the program's own frame, and pointer buttons pressed through the XTest extension.

#include <cstdint>
#include <string>

#include "ui-toolkit/texture_store.hpp"

namespace tarvel::window {

// The pixels of a rectangle of the window (an X window id as xdotool prints it), opaque RGBA; an
// empty image when the window or the rectangle cannot be read.
ui::Image grab_window(const std::string& window, int x, int y, int width, int height);

// What the X server shows of one of this process's SDL windows (its top-left corner, the size
// given), once the server has taken every request the program sent it; empty when it cannot be read.
ui::Image grab_sdl_window(std::uint32_t sdl_window_id, int width, int height);

// A click of a pointer button where the pointer is, sent to the server before it returns, so a test
// times what follows from the click itself rather than from the start of a helper program.
void click_pointer_button(unsigned button);

// Moves the pointer to a point of the screen, as a person's hand does.
void move_pointer(int x, int y);

}  // namespace tarvel::window
