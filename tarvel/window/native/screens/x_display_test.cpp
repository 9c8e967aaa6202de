// Kept apart from the tests, whose headers Xlib's macros (None, Status, …) would break.

#include "tarvel/window/native/screens/x_display.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <string>

namespace tarvel::window {

namespace {

// The connection opens on the first call and stays for the life of the process. A failed open is
// kept too, so later calls get null again without retrying.
Display* display() {
    static Display* const opened = XOpenDisplay(nullptr);
    return opened;
}

}  // namespace

void click_pointer_button(unsigned button) {
    if (display() == nullptr) return;
    XTestFakeButtonEvent(display(), button, True, CurrentTime);
    // Press and release are queued in this order, and the sync then waits until the server has
    // processed both.
    XTestFakeButtonEvent(display(), button, False, CurrentTime);
    XSync(display(), False);
}

void move_pointer(int x, int y) {
    if (display() == nullptr) return;
    // Screen -1 means the one the pointer is on now.
    XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
    XSync(display(), False);
}

ui::Image grab_window(const std::string& window, int x, int y, int width, int height) {
    Display* const display = tarvel::window::display();
    if (display == nullptr || width <= 0 || height <= 0) return {};
    // A window that went away is an error of the request, not of the test program.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // Base 0 lets the id be decimal, as grab_sdl_window passes it, or hexadecimal with a 0x
    // prefix.
    XImage* image = XGetImage(display, std::strtoul(window.c_str(), nullptr, 0), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // The error handler is shared by the whole process, so pending errors are drained before the
    // previous one returns.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (image == nullptr) return {};
    ui::Image out{width, height,
                  std::vector<ui::Color32>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long p = XGetPixel(image, column, row);
            // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
            // 0x336699 becomes 0x33, 0x66, 0x99.
            out.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(column)] = {static_cast<std::uint8_t>((p & image->red_mask) >> 16),
                                                            static_cast<std::uint8_t>((p & image->green_mask) >> 8),
                                                            static_cast<std::uint8_t>(p & image->blue_mask), 255};
        }
    }
    XDestroyImage(image);
    return out;
}

}  // namespace tarvel::window

namespace tarvel::window {

ui::Image grab_sdl_window(std::uint32_t sdl_window_id, int width, int height) {
    SDL_SysWMinfo info;
    // SDL checks this version before filling the struct, so it must be set first.
    SDL_VERSION(&info.version);
    SDL_Window* window = SDL_GetWindowFromID(sdl_window_id);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    // SDL draws over its own connection, and the server keeps no order between connections.
    // Without this sync the grab could read the window before SDL's last requests took effect.
    XSync(info.info.x11.display, False);
    return grab_window(std::to_string(info.info.x11.window), 0, 0, width, height);
}

}  // namespace tarvel::window
