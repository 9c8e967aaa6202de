#pragma once
// Shows only the changed parts of a frame in the window. A software GL sends every pixel of a swap
// to the X server, most of them the same as before; where GLX can copy part of the back buffer to
// the window (GLX_MESA_copy_sub_buffer) and a swap would not wait for the display anyway, the changed
// rectangles alone are copied. The back buffer is then never swapped, so it keeps the frame shown.

#include <vector>

#include "tarvel/window/native/detail/frame_damage.hpp"

namespace tarvel::window {

class SubBufferPresenter {
public:
    // Needs the window's GL context current; unavailable under EGL, without the extension, or where
    // the swap waits for the display (the frames are then paced by it, and it shows no tearing).
    SubBufferPresenter();

    [[nodiscard]] bool available() const { return copy_ != nullptr; }
    // Copies the rectangles of the back buffer (top-left origin) to the window.
    void present(const std::vector<PixelRect>& changed, int drawable_height) const;

private:
    // GLX's types stay out of this header: Xlib's macros would reach every includer.
    void (*copy_)() = nullptr;
    void* display_ = nullptr;
    unsigned long drawable_ = 0;
};

}  // namespace tarvel::window
