// One connection to the display for the whole window test program: Xvfb resets itself when its last
// client leaves, and a window opened while it resets finds no display. Kept apart from the tests,
// whose headers Xlib's macros (None, Status, …) would break.

#include <X11/Xlib.h>

namespace {

struct DisplayKeeper {
    Display* display = XOpenDisplay(nullptr);
    ~DisplayKeeper() {
        if (display != nullptr) XCloseDisplay(display);
    }
};
const DisplayKeeper display_keeper;

}  // namespace
