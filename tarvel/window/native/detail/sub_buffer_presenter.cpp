#include "tarvel/window/native/detail/sub_buffer_presenter.hpp"

#include <GL/glx.h>
#include <SDL.h>

#include <cstring>

namespace tarvel::window {
namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int x, int y, int width, int height);

bool has_extension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + length, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

SubBufferPresenter::SubBufferPresenter() {
    // SDL's X11 driver draws through GLX unless told to use EGL; only a current GLX context says so.
    if (glXGetCurrentContext() == nullptr || SDL_GL_GetSwapInterval() != 0) return;
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display == nullptr || drawable == 0) return;
    if (!has_extension(glXQueryExtensionsString(display, DefaultScreen(display)), "GLX_MESA_copy_sub_buffer")) return;
    copy_ = glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA"));
    display_ = display;
    drawable_ = drawable;
}

void SubBufferPresenter::present(const std::vector<PixelRect>& changed, int drawable_height) const {
    auto* display = static_cast<Display*>(display_);
    for (const PixelRect& r : changed) {
        if (r.x1 <= r.x0 || r.y1 <= r.y0) continue;
        // GLX counts rows from the bottom.
        reinterpret_cast<CopySubBuffer>(copy_)(display, drawable_, r.x0, drawable_height - r.y1, r.x1 - r.x0,
                                               r.y1 - r.y0);
    }
    // Each copy flushes the GL; the frame is only shown once the server has the pixels.
    XFlush(display);
}

}  // namespace tarvel::window
