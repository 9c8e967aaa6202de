/*
 * Plays the host's side of an editor test over its own X connection: it opens a parent window,
 * reads windows back from the server and injects input through XTest. Host connections are entered
 * in a process-wide set, which the error handler consults so that only errors on other connections
 * are counted. Install that handler before reading windows that may be gone, since Xlib's default
 * one ends the process.
 */
#include "test-support/x11_host/x11_host.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "test-support/ui_screenshot/screenshot_window.hpp"

namespace tarvel::test_support {
namespace {

std::atomic<int> process_errors{0};
std::mutex host_displays_lock;
std::set<Display*> host_displays;

// The hosts' own errors (reading a window that is gone) are the test's business, not the plug-in's.
int count_error(Display* display, XErrorEvent* /*event*/) {
    std::scoped_lock lock(host_displays_lock);
    if (!host_displays.contains(display)) process_errors.fetch_add(1);
    // Xlib ignores the value; returning at all is what lets the process go on.
    return 0;
}

// Xvfb resets itself when its last client leaves, refusing connections meanwhile; a real host keeps
// its connection for the life of the process, and so does the test program.
void keep_server_alive() {
    static Display* keeper = XOpenDisplay(nullptr);
    (void)keeper;
}

}  // namespace

// A zero window means it has been destroyed; the connection lasts as long as the host object.
struct X11Host::Impl {
    Display* display = nullptr;
    Window window = 0;
};

std::unique_ptr<X11Host> X11Host::open(int width, int height, int x, int y) {
    keep_server_alive();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    {
        // Registered before the first request, so an error from creating the window already counts
        // as the host's.
        std::scoped_lock lock(host_displays_lock);
        host_displays.insert(display);
    }
    std::unique_ptr<X11Host> host(new X11Host);
    host->impl_ = std::make_unique<Impl>();
    host->impl_->display = display;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x808080;
    attributes.override_redirect = True;  // placed where asked, whatever the window manager
    host->impl_->window = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixel | CWOverrideRedirect, &attributes);
    XMapRaised(display, host->impl_->window);
    // An embedding client may use its own connection, so the server must have created the window
    // before its id is given out.
    XSync(display, False);
    return host;
}

X11Host::~X11Host() {
    if (!impl_) return;
    destroy_window();
    {
        // Unregistered before closing, as a later connection may get the same address and its
        // errors would go uncounted. The lock ends before the close, which can run the error
        // handler that takes it.
        std::scoped_lock lock(host_displays_lock);
        host_displays.erase(impl_->display);
    }
    XCloseDisplay(impl_->display);
}

std::uint64_t X11Host::window() const { return impl_->window; }

void X11Host::destroy_window() {
    if (impl_->window == 0) return;
    XDestroyWindow(impl_->display, impl_->window);
    XSync(impl_->display, False);
    // Makes a second call, such as the destructor's after a test's own, do nothing.
    impl_->window = 0;
}

std::vector<std::uint32_t> X11Host::pixels_of(std::uint64_t window, int width, int height) const {
    XSync(impl_->display, False);
    // Also null when the window is unmapped or the rectangle reaches outside it.
    XImage* image = XGetImage(impl_->display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // The mask drops what a pixel holds above its low 24 bits: 0xFF808080 becomes 0x808080.
        for (int x = 0; x < width; ++x) pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return pixels;
}

std::vector<std::uint64_t> X11Host::children_of(std::uint64_t window) const {
    XSync(impl_->display, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<std::uint64_t> ids;
    if (XQueryTree(impl_->display, window, &root, &parent, &children, &count) == 0) return ids;
    for (unsigned int i = 0; i < count; ++i) ids.push_back(children[i]);
    if (children != nullptr) XFree(children);
    return ids;
}

std::optional<std::pair<int, int>> X11Host::geometry_of(std::uint64_t window) const {
    XSync(impl_->display, False);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(impl_->display, window, &attributes) == 0) return std::nullopt;
    return std::pair{attributes.width, attributes.height};
}

void X11Host::move_pointer(int x, int y) {
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(impl_->display, -1, x, y, CurrentTime);
    flush();
}

void X11Host::press_button(unsigned button) {
    XTestFakeButtonEvent(impl_->display, button, True, CurrentTime);
    flush();
}

void X11Host::release_button(unsigned button) {
    XTestFakeButtonEvent(impl_->display, button, False, CurrentTime);
    flush();
}

// The keysym only picks a physical key; its Shift level is not applied, so a capital letter needs
// `shift` set. Shift goes down first and up last so that it covers the whole tap.
void X11Host::tap_key(unsigned long keysym, bool shift) {
    const KeyCode shift_code = XKeysymToKeycode(impl_->display, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(impl_->display, keysym);
    if (shift) XTestFakeKeyEvent(impl_->display, shift_code, True, CurrentTime);
    XTestFakeKeyEvent(impl_->display, code, True, CurrentTime);
    XTestFakeKeyEvent(impl_->display, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(impl_->display, shift_code, False, CurrentTime);
    flush();
}

// Returns once the server has processed the requests; another client may still have the resulting
// events to read. False keeps this connection's queued events.
void X11Host::flush() { XSync(impl_->display, False); }

bool save_rgb_png(const std::vector<std::uint32_t>& pixels, int width, int height, const std::string& name) {
    ui::Image image{width, height, {}};
    image.pixels.reserve(pixels.size());
    for (const std::uint32_t p : pixels) {
        // Each cast keeps the low byte: 0x102030 gives red 0x10, green 0x20 and blue 0x30, with
        // alpha fixed at opaque.
        image.pixels.push_back(
            {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p), 255});
    }
    return ui::write_png(ui::test_output_folder() / (name + ".png"), image);
}

// Xlib keeps one handler for all connections, so this replaces whichever was installed.
void count_process_x_errors() { XSetErrorHandler(count_error); }

int process_x_errors() { return process_errors.load(); }

}  // namespace tarvel::test_support
