/*
 * Shows a plug-in's own editor in a top-level X11 window that is served by a thread of its own.
 * The opener starts the thread and blocks until it reports that the view was attached or why it
 * was not. The thread then loops over resize requests, X events, timers and descriptors until the
 * window is to close, and takes view and window down in a fixed order. Opener and thread share a
 * few atomics: the close request goes in, while the window, its size and the running state come
 * out.
 */
#include "vst3-host-core/editor/native_editor_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "sync-core/thread/thread_name.hpp"
#include "vst3-host-core/com/host_frame.hpp"

namespace tarvel::vst3host {
namespace {

using Clock = std::chrono::steady_clock;
// Neither a close request nor a queued resize wakes the sleeping loop, so this is also the longest
// sleep before one of them is noticed.
constexpr auto longest_turn = std::chrono::milliseconds(16);

std::uint32_t saturating_extent(std::int32_t low, std::int32_t high) {
    // Subtracted in 64 bits because the extent may not fit 32: from the smallest to the largest
    // int32 is 4294967295, which becomes 2147483647. A reversed rectangle gives 0.
    const std::int64_t d = std::int64_t{high} - low;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(d, 0, std::numeric_limits<std::int32_t>::max()));
}

// Xlib must be told before its first call that several threads use it: each window thread and each
// plug-in's own connection.
void init_xlib_threads() {
    static std::once_flag once;
    std::call_once(once, [] { XInitThreads(); });
}

// Resize requests from any plug-in thread, applied by the window thread on its next turn.
struct ResizeChannel {
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> requests;
};

// The window, its connection and the atoms its loop reads; destroyed in the reverse order.
struct HostWindow {
    Display* display = nullptr;
    Window window = 0;
    Atom wm_delete = 0;
    bool destroyed = false;  // destroyed by someone else

    ~HostWindow() {
        if (display == nullptr) return;
        // Destroying a window that is already gone raises an X error, and Xlib's default handler
        // for that ends the process.
        if (window != 0 && !destroyed) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

// On failure the host may be half built, with a connection but no window; its destructor handles
// that, so the caller just resets it.
bool create_host_window(HostWindow& host, const std::string& title, NativeClientSize size) {
    host.display = XOpenDisplay(nullptr);
    if (host.display == nullptr) return false;
    const int screen = DefaultScreen(host.display);
    host.window = XCreateSimpleWindow(host.display, RootWindow(host.display, screen), 0, 0, size.width, size.height, 0,
                                      BlackPixel(host.display, screen), WhitePixel(host.display, screen));
    if (host.window == 0) return false;
    // Delivers the ConfigureNotify and DestroyNotify events that `handle_events` depends on.
    XSelectInput(host.display, host.window, StructureNotifyMask);
    // Without this protocol the window manager would cut the client's connection when the user
    // closes the window; with it, a message arrives instead.
    host.wm_delete = XInternAtom(host.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(host.display, host.window, &host.wm_delete, 1);
    XStoreName(host.display, host.window, title.c_str());
    // The older name property is not meant for UTF-8, so the title is also stored in the one that
    // is. The format is 8 bits, hence the length in bytes.
    XChangeProperty(host.display, host.window, XInternAtom(host.display, "_NET_WM_NAME", False),
                    XInternAtom(host.display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    return true;
}

class WindowThread {
public:
    WindowThread(HostedInsert insert, NativeWindowArguments arguments, std::shared_ptr<NativeWindowShared> shared,
                 std::promise<std::optional<Vst3HostError>> report)
        : insert_(std::move(insert)),
          arguments_(std::move(arguments)),
          shared_(std::move(shared)),
          report_(std::move(report)) {}

    // After a failed attach everything is released before the report, so the opener hears of it
    // when the view and window are gone. After a successful one the report comes first, because
    // the opener is blocked until then.
    void run() {
        sync::set_current_thread_name("vst3-host-editor-win32");
        if (auto failure = attach()) {
            finish();
            report_.set_value(std::move(failure));
            return;
        }
        report_.set_value(std::nullopt);
        if (!shared_->close_requested.load(std::memory_order_acquire)) loop();
        tear_down();
        finish();
    }

private:
    // Returns the reason for a failure, or nothing on success. The early returns leave what was
    // already made to `finish`.
    std::optional<Vst3HostError> attach() {
        view_ = clone_editor_target(insert_);
        if (!view_) return host_error::EditorUnavailable{"plugin does not provide a native editor view"};
        vst3::IPlugView& view = *view_->view;
        if (view.isPlatformTypeSupported(vst3::kPlatformTypeX11EmbedWindowID) != vst3::kResultOk) {
            return host_error::EditorUnavailable{"plugin view does not support X11EmbedWindowID"};
        }
        // NaN would pass through the clamp unchanged, so a scale that is not finite becomes 1
        // first. Others are held to 0.5 to 4: 10 becomes 4.
        const float scale = std::isfinite(arguments_.scale) ? std::clamp(arguments_.scale, 0.5f, 4.0f) : 1.0f;
        if (auto scaling = ComPtr<vst3::IPlugViewContentScaleSupport>::query(&view)) {
            scaling->setContentScaleFactor(scale);
        }
        vst3::ViewRect rect{0, 0, 960, 600};
        const NativeClientSize size = native_client_size(view.getSize(&rect), rect);
        window_.emplace();
        if (!create_host_window(*window_, arguments_.title, size)) {
            window_.reset();
            return host_error::EditorUnavailable{"could not create X11 host window"};
        }
        shared_->created_width.store(size.width, std::memory_order_relaxed);
        shared_->created_height.store(size.height, std::memory_order_relaxed);
        // Stored last and with release order: a thread that reads the window with acquire order
        // also sees the two sizes written before it.
        shared_->window.store(window_->window, std::memory_order_release);
        // The callback captures the channel and not `this`, so it stays valid for as long as
        // someone holds the frame, even after this object is gone.
        auto channel = resizes_;
        frame_ = HostFrame::create(
            [channel](std::uint32_t width, std::uint32_t height) {
                std::lock_guard lock(channel->mutex);
                channel->requests.emplace_back(width, height);
                return true;
            },
            HostFrame::DescriptorHandlers::accepted);
        // Set before attaching, so that the view can ask for a size or register timers while it
        // attaches.
        view.setFrame(frame_.get());
        XSync(window_->display, False);  // the window exists on the server before the plug-in parents to it
        const vst3::tresult attached =
            view.attached(reinterpret_cast<void*>(window_->window), vst3::kPlatformTypeX11EmbedWindowID);
        if (attached != vst3::kResultOk) {
            // The view was not attached, so `removed` is not called. The frame is closed first,
            // then taken from the view, and the window goes last.
            frame_->close();
            view.setFrame(nullptr);
            release_handlers();
            window_.reset();
            return host_error::AbiCall{"IPlugView::attached", attached};
        }
        // Mapped after a successful attach, so a refused view does not flash an empty window.
        XMapWindow(window_->display, window_->window);
        XFlush(window_->display);
        return std::nullopt;
    }

    void loop() {
        Display* display = window_->display;
        // Empty at first, so the view is told its size on the first turn even if no
        // ConfigureNotify has arrived.
        std::optional<NativeClientSize> passed;
        int width = 0;
        int height = 0;
        {
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, window_->window, &attributes);
            width = attributes.width;
            height = attributes.height;
        }
        while (!shared_->close_requested.load(std::memory_order_acquire)) {
            apply_resize_requests();
            if (!handle_events(width, height)) return;
            const NativeClientSize now{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
            // Compared once per turn, after all pending events: if the window went from 800 to 810
            // to 820 wide in one batch, the view gets a single `onSize` with 820.
            if (width > 0 && height > 0 && passed != now) {
                vst3::ViewRect rect{0, 0, width, height};
                view_->view->onSize(&rect);
                passed = now;
                shared_->size_passes.fetch_add(1, std::memory_order_acq_rel);
            }
            frame_->fire_due_timers(Clock::now());
            shared_->timer_count.store(static_cast<std::uint32_t>(frame_->timer_intervals().size()),
                                       std::memory_order_release);
            wait_for_work();
        }
    }

    void apply_resize_requests() {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> requests;
        {
            std::lock_guard lock(resizes_->mutex);
            // Swapped out under the lock so that the X calls run without it and a plug-in thread
            // asking for a size does not wait for them. The view hears of the new size later,
            // through the ConfigureNotify that the resize causes.
            requests.swap(resizes_->requests);
        }
        for (const auto& [width, height] : requests) {
            XResizeWindow(window_->display, window_->window, width, height);
        }
        if (!requests.empty()) XFlush(window_->display);
    }

    // False when the window is to close: the user asked, or someone destroyed it.
    bool handle_events(int& width, int& height) {
        Display* display = window_->display;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.xany.window != window_->window) continue;
            // The message's first data word holds the atom of the protocol, which tells a close
            // request from other client messages.
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == window_->wm_delete) {
                return false;
            }
            if (event.type == DestroyNotify) {
                // Keeps the destructor from destroying the window a second time.
                window_->destroyed = true;
                return false;
            }
            if (event.type == ConfigureNotify) {
                width = event.xconfigure.width;
                height = event.xconfigure.height;
            }
        }
        return true;
    }

    // Sleeps until the X connection or a handler's descriptor is readable, the next timer is due or
    // one turn has passed; then calls the handlers whose descriptors are ready.
    void wait_for_work() {
        const auto now = Clock::now();
        auto until = now + longest_turn;
        // A timer that is already overdue gives a wait of zero, not a negative one, which `poll`
        // would take as no time limit.
        if (const auto due = frame_->next_timer_due()) until = std::max(now, std::min(until, *due));
        // Rounded up: with 0.4 ms left, rounding down would give 0 and the loop would spin until
        // the timer is due.
        const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        std::vector<pollfd> fds;
        // The X connection takes index 0, which is why the loop over the handlers below starts at
        // 1.
        fds.push_back({ConnectionNumber(window_->display), POLLIN, 0});
        for (const vst3::FileDescriptor fd : frame_->handler_descriptors()) fds.push_back({fd, POLLIN, 0});
        // Requests still in Xlib's buffer would otherwise sit there during the sleep.
        XFlush(window_->display);
        // Zero is a timeout and a negative result an interrupted or failed call; both simply lead
        // to the next turn.
        if (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0) return;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            // Hang-ups and errors are passed on too: `poll` reports them unasked and would return
            // at once on each turn until the handler deals with them.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) frame_->fire_descriptor(fds[i].fd);
        }
    }

    void release_handlers() {
        frame_->release_timer_handlers();
        frame_->release_descriptor_handlers();
    }

    // Closing the frame first stops further requests. `removed` comes before our window is
    // destroyed, so the plug-in can take its child out of the parent, and the registered handlers
    // are let go last.
    void tear_down() {
        frame_->close();
        view_->view->removed();
        view_->view->setFrame(nullptr);
        window_.reset();  // destroys the window and closes our connection
        release_handlers();
    }

    // On every way out: the frame, the view and the module hold go before `running` turns false.
    void finish() {
        // Also reached after `tear_down` or a failed attach has closed the frame, so closing twice
        // must be harmless; the frame is null if attaching failed early.
        if (frame_) frame_->close();
        frame_.reset();
        view_.reset();
        window_.reset();
        // Release order: whoever reads false with acquire order also sees that everything above is
        // done.
        shared_->running.store(false, std::memory_order_release);
    }

    HostedInsert insert_;
    NativeWindowArguments arguments_;
    std::shared_ptr<NativeWindowShared> shared_;
    std::promise<std::optional<Vst3HostError>> report_;
    // Optional, like the window, so that `finish` can end it on the window thread before this
    // object is destroyed.
    std::optional<EditorViewHolder> view_;
    std::optional<HostWindow> window_;
    std::shared_ptr<ResizeChannel> resizes_ = std::make_shared<ResizeChannel>();
    ComPtr<HostFrame> frame_;
};

}  // namespace

NativeClientSize native_client_size(std::int32_t result, const vst3::ViewRect& rect) {
    // A refused size leaves the rectangle unread and takes the type's default. Otherwise each side
    // is clamped, so 100 x 5000 becomes 320 x 2160.
    if (result != vst3::kResultOk) return {};
    return {std::clamp<std::uint32_t>(saturating_extent(rect.left, rect.right), 320, 3840),
            std::clamp<std::uint32_t>(saturating_extent(rect.top, rect.bottom), 200, 2160)};
}

// Returns when the window thread has ended, so it must not be called from that thread, for
// instance out of a plug-in callback. A second call finds nothing to join.
void NativeEditorWindow::close() {
    shared_->close_requested.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

std::expected<std::unique_ptr<NativeEditorWindow>, Vst3HostError> open_native_editor(HostedInsert insert,
                                                                                     NativeWindowArguments arguments) {
    init_xlib_threads();
    auto shared = std::make_shared<NativeWindowShared>();
    std::promise<std::optional<Vst3HostError>> report;
    auto reported = report.get_future();
    std::jthread thread;
    try {
        // The insert is copied into the thread because the returned window keeps a hold on it as
        // well.
        thread = std::jthread(
            [worker = std::make_shared<WindowThread>(insert, std::move(arguments), shared, std::move(report)), shared] {
                try {
                    worker->run();
                } catch (...) {
                    // The opener then learns that the thread ended without reporting.
                    shared->running.store(false, std::memory_order_release);
                }
            });
    } catch (const std::system_error& error) {
        return std::unexpected(host_error::EditorUnavailable{error.what()});
    }
    std::optional<Vst3HostError> failure;
    try {
        // Blocks until `run` reports. If the thread ends without doing so, the worker is destroyed
        // with its promise, and the broken promise surfaces here as a `future_error`.
        failure = reported.get();
    } catch (const std::future_error&) {
        failure = host_error::EditorUnavailable{"editor thread exited before attaching"};
    }
    if (failure) {
        // The thread has nothing left to do but end; joining makes sure its hold on the insert is
        // gone before the error is returned.
        thread.join();
        return std::unexpected(std::move(*failure));
    }
    return std::make_unique<NativeEditorWindow>(std::move(insert), std::move(shared), std::move(thread));
}

}  // namespace tarvel::vst3host
