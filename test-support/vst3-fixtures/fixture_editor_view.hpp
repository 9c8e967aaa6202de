/*
 * Implements a plug-in editor for an X11 parent window or a frame surface; the includer's global
 * control record picks its answers and takes its journal. The frame has to be set before attached
 * is called, because setFrame is where the run loop is obtained, and attached uses that loop for
 * its timer and descriptors. On X11, timer ticks and readable descriptors lead to painting and
 * event handling on the loop's thread, while on a surface a separate thread runs until running_ is
 * cleared. removed stops that thread, then unregisters from the run loop and closes the X11
 * resources, so setFrame(null) has to come after it.
 */
#pragma once
// The editor fixture's view, included by the fixture source only. In an X11 window it opens its own
// connection, paints a size-encoding pattern with XPutImage from a 16 ms run-loop timer, handles its
// connection's events from a run-loop descriptor handler and asks for 40 x 30 more on a click. On a
// frame surface a thread of its own presents numbered frames, echoes every input record, sets the
// cursor on a button and asks to be resized on a key. Every call is journalled with its thread.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace {

class FixtureView final : public IPlugView,
                          public IPlugViewContentScaleSupport,
                          public ITimerHandler,
                          public IEventHandler {
public:
    FixtureView() { control.live_views.fetch_add(1); }

    tresult queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        // The content scale interface is offered only while control.editor.content_scale is set.
        // FUnknown is answered with the IPlugView pointer each time, so repeated queries give one
        // identity.
        const bool found = answer<IPlugView>(this, iid, obj) ||
                           (control.editor.content_scale && answer<IPlugViewContentScaleSupport>(this, iid, obj)) ||
                           answer<ITimerHandler>(this, iid, obj) || answer<IEventHandler>(this, iid, obj) ||
                           (FUnknown::iid.matches(iid) && (*obj = static_cast<IPlugView*>(this), true));
        if (!found) return kNoInterface;
        addRef();
        return kResultOk;
    }
    FIXTURE_COUNTING

    tresult isPlatformTypeSupported(FIDString type) override {
        control.note_editor("isPlatformTypeSupported");
        // The mask uses 1 for X11 and 2 for a frame surface: platforms 3 accepts both and 2
        // refuses X11. An unknown type has bit 0 and is refused whatever the mask.
        return platform_bit(type) & control.editor.platforms ? kResultOk : kResultFalse;
    }
    tresult attached(void* parent, FIDString type) override {
        control.note_editor(std::strcmp(type, kPlatformTypeFrameSurface) == 0 ? "attached(surface)" : "attached(x11)");
        if (control.editor.attach_result != kResultOk) {
            // A view that fails may still have registered a timer first.
            register_timer();
            return control.editor.attach_result;
        }
        // For X11 the parent pointer is the window id itself, not an address; for a surface it
        // points to a descriptor.
        if (std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0) return attach_x11(reinterpret_cast<Window>(parent));
        if (std::strcmp(type, kPlatformTypeFrameSurface) == 0) {
            auto* descriptor = static_cast<const FrameSurfaceDescriptor*>(parent);
            if (!frame_surface_descriptor_usable(descriptor)) return kInvalidArgument;
            // The descriptor is copied, so the struct may go once this call returns, but its
            // context and functions must stay usable until the thread is joined.
            surface_ = *descriptor;
            register_timer();
            // Must be set before the thread starts, or present_loop could see false and end at
            // once.
            running_ = true;
            if (control.editor.surface_thread) presenter_ = std::thread([this] { present_loop(); });
            return kResultOk;
        }
        return kInvalidArgument;
    }
    tresult removed() override {
        control.note_editor("removed");
        // The flag is cleared before the join, which would otherwise never return. After the join,
        // this thread makes no more calls into the surface or the frame.
        running_ = false;
        if (presenter_.joinable()) presenter_.join();
        // Unregistering comes before the closes below, so the loop is not left watching closed
        // descriptors.
        if (run_loop_ != nullptr) {
            run_loop_->unregisterTimer(this);
            run_loop_->unregisterEventHandler(this);
        }
        // The window goes first because destroying it needs the connection. A null display_ then
        // makes painting and event handling do nothing.
        if (display_ != nullptr) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
            display_ = nullptr;
        }
        // Each end is set back to -1, so a second removed closes nothing twice and onTimer skips
        // its write.
        for (int& fd : wake_pipe_) {
            if (fd >= 0) ::close(std::exchange(fd, -1));
        }
        removed_ = true;
        return kResultOk;
    }
    tresult onWheel(float) override { return kResultOk; }
    tresult onKeyDown(char16, std::int16_t, std::int16_t) override { return kResultOk; }
    tresult onKeyUp(char16, std::int16_t, std::int16_t) override { return kResultOk; }
    tresult getSize(ViewRect* size) override {
        control.note_editor("getSize");
        if (control.editor.get_size_result != kResultOk) return control.editor.get_size_result;
        *size = {0, 0, control.editor.width, control.editor.height};
        return kResultOk;
    }
    tresult onSize(ViewRect* rect) override {
        char text[40];
        // Two 11-character numbers, the text and the terminator need at most 31 bytes, so 40 is
        // enough.
        std::snprintf(text, sizeof text, "onSize %dx%d", rect->right - rect->left, rect->bottom - rect->top);
        control.note_editor(text);
        if (removed_) control.late_view_calls.fetch_add(1);
        // The size is stored before paint, which reads it. On a surface display_ is null and
        // storing the size is all that happens.
        width_ = rect->right - rect->left;
        height_ = rect->bottom - rect->top;
        if (display_ != nullptr) {
            XResizeWindow(display_, window_, width_, height_);
            paint();
        }
        return kResultOk;
    }
    tresult onFocus(TBool) override {
        control.note_editor("onFocus");
        if (removed_) control.late_view_calls.fetch_add(1);
        return kResultOk;
    }
    tresult setFrame(IPlugFrame* frame) override {
        control.note_editor(frame != nullptr ? "setFrame" : "setFrame(null)");
        if (run_loop_ != nullptr) {
            run_loop_->release();
            run_loop_ = nullptr;
        }
        if (frame_ != nullptr) frame_->release();
        frame_ = frame;
        if (frame_ == nullptr) return kResultOk;
        frame_->addRef();
        void* raw = nullptr;
        // A successful query hands over a reference, released by the next setFrame or the
        // destructor. Without a run loop the pointer stays null and nothing is registered.
        if (frame_->queryInterface(IRunLoop::iid.data(), &raw) == kResultOk) run_loop_ = static_cast<IRunLoop*>(raw);
        return kResultOk;
    }
    tresult canResize() override { return kResultTrue; }
    tresult checkSizeConstraint(ViewRect*) override {
        control.note_editor("checkSizeConstraint");
        return kResultOk;
    }
    tresult setContentScaleFactor(ScaleFactor) override {
        control.note_editor("setContentScaleFactor");
        return kResultOk;
    }

    void onTimer() override {
        control.note_editor("onTimer");
        if (removed_) control.late_view_calls.fetch_add(1);
        if (display_ != nullptr) paint();
        // Wakes the pipe's handler: a descriptor only the host's loop watches.
        if (wake_pipe_[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(wake_pipe_[1], &byte, 1);
        }
        // Xlib may have read events off the connection while painting; they wait in its queue, where
        // no descriptor handler would see them.
        handle_events();
    }
    void onFDIsSet(FileDescriptor fd) override {
        if (removed_) control.late_view_calls.fetch_add(1);
        if (fd == wake_pipe_[0]) {
            control.note_editor("onFDIsSet(pipe)");
            char bytes[64];
            // Empties the pipe so that the descriptor stops being readable. The loop ends because
            // a non-blocking read fails once nothing is left.
            while (::read(fd, bytes, sizeof bytes) > 0) {}
            return;
        }
        control.note_editor("onFDIsSet");
        handle_events();
    }

private:
    void handle_events() {
        // display_ is tested again each round, because request_resize calls the host, which may
        // call back into this view.
        while (display_ != nullptr && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == Expose) paint();
            // A click at 400 x 300 asks for 440 x 330. The stored size changes only when onSize is
            // called.
            if (event.type == ButtonPress) request_resize(width_ + 40, height_ + 30);
        }
    }

    ~FixtureView() {
        running_ = false;
        // Covers a view released without removed: destroying a std::thread that is still joinable
        // ends the process.
        if (presenter_.joinable()) presenter_.join();
        if (run_loop_ != nullptr) run_loop_->release();
        if (frame_ != nullptr) frame_->release();
        control.live_views.fetch_sub(1);
    }

    static std::uint32_t platform_bit(FIDString type) {
        if (std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0) return 1;
        if (std::strcmp(type, kPlatformTypeFrameSurface) == 0) return 2;
        return 0;
    }

    void register_timer() {
        if (run_loop_ != nullptr) run_loop_->registerTimer(this, 16);
    }

    void request_resize(std::int32_t width, std::int32_t height) {
        ViewRect rect{0, 0, width, height};
        if (frame_ != nullptr) frame_->resizeView(this, &rect);
    }

    tresult attach_x11(Window parent) {
        // Sized like the host window when getSize was refused or out of bounds; onSize follows.
        width_ = std::clamp<std::int32_t>(control.editor.width, 1, 3840);
        height_ = std::clamp<std::int32_t>(control.editor.height, 1, 2160);
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return kResultFalse;
        window_ = XCreateSimpleWindow(display_, parent, 0, 0, width_, height_, 0, 0, 0);
        XSelectInput(display_, window_, ExposureMask | ButtonPressMask);
        XMapWindow(display_, window_);
        // Requests wait in Xlib's buffer until flushed; with no run loop, no timer would send them
        // later.
        XFlush(display_);
        if (!control.editor.use_run_loop) return kResultOk;
        register_timer();
        if (run_loop_ != nullptr) {
            run_loop_->registerEventHandler(this, ConnectionNumber(display_));
            // If the pipe cannot be made, both ends stay -1 and the view runs without it.
            if (::pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) == 0) run_loop_->registerEventHandler(this, wake_pipe_[0]);
        }
        return kResultOk;
    }

    void paint() {
        if (width_ <= 0 || height_ <= 0) return;
        const auto w = static_cast<std::uint32_t>(width_);
        const auto h = static_cast<std::uint32_t>(height_);
        pixels_.resize(std::size_t{w} * h);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x)
                pixels_[std::size_t{y} * w + x] = tarvel::vst3fixture::fixture_pattern_pixel(x, y, w, h);
        }
        const int screen = DefaultScreen(display_);
        // Pixels are 32 bits wide with 24 used. A line length of 0 lets Xlib derive it from the
        // width, which matches the tightly packed vector.
        XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, 0,
                                     reinterpret_cast<char*>(pixels_.data()), w, h, 32, 0);
        if (image == nullptr) return;
        XPutImage(display_, window_, DefaultGC(display_, screen), image, 0, 0, 0, 0, w, h);
        // XDestroyImage also frees the data it points to, which here is the vector's storage.
        image->data = nullptr;  // the pixels stay ours
        XDestroyImage(image);
        XFlush(display_);
    }

    // The surface thread: a numbered frame per turn, every input record echoed.
    void present_loop() {
        std::uint32_t number = 0;
        std::vector<std::uint8_t> frame;
        SurfaceInputEvent events[64];
        while (running_) {
            // Widths run 64, 65, 66 and repeat, so the size changes from frame to frame. Frame 257
            // is 66 wide and filled with byte 1.
            const std::uint32_t w = 64 + (number % 3);
            const std::uint32_t h = 48;
            frame.assign(std::size_t{4} * w * h, static_cast<std::uint8_t>(number & 0xFF));
            surface_.present(surface_.context, frame.data(), w, h);
            control.frames_presented.fetch_add(1);
            ++number;
            const std::uint32_t count = surface_.read_events(surface_.context, events, 64);
            for (std::uint32_t i = 0; i < count; ++i) {
                control.echo(events[i]);
                if (events[i].kind == surface_event::kButtonPressed)
                    surface_.set_cursor(surface_.context, events[i].a + 1);
                // This calls the frame from the surface thread, not from the host's.
                if (events[i].kind == surface_event::kKeyPressed) request_resize(800, 500);
            }
            surface_.wait(surface_.context, 16);
        }
    }

    Counted<FixtureView> counted;
    IPlugFrame* frame_ = nullptr;
    IRunLoop* run_loop_ = nullptr;
    Display* display_ = nullptr;
    Window window_ = 0;
    // onSize may come from the host's thread and, through resizeView, from the plug-in's own.
    std::atomic<std::int32_t> width_{0};
    std::atomic<std::int32_t> height_{0};
    std::vector<std::uint32_t> pixels_;
    FrameSurfaceDescriptor surface_{};
    std::atomic<bool> running_{false};
    std::atomic<bool> removed_{false};
    std::thread presenter_;
    // Read end, then write end; -1 means not open.
    int wake_pipe_[2] = {-1, -1};
};

IPlugView* make_fixture_view() {
    control.note_editor("createView");
    if (control.editor.null_view) return nullptr;
    // The new view starts with one reference, which passes to the caller.
    return new FixtureView();
}

}  // namespace
