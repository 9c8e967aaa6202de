/*
 * Runs one X11 window on a private connection, carrying frames out and input in. Creation hooks
 * the connection's errors before its first request, then makes the window. Pumping translates
 * queued events into `input`, which collecting empties; presenting stores a copy of the frame,
 * which Expose paints again later. Errors are only recorded: `gone_unless_alive` turns a lost
 * window into the `gone` flag, and `ChildWindowAccess::check` then refuses further work. Where
 * locks nest, `connection_lock` is taken first and the frame, input and size locks inside it, so
 * new code must keep that order.
 */
#include "plugin-kit/editor/child_window.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

// The per-connection error hook is declared with the extension interface; its header defines min and
// max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace tarvel::vst {

namespace detail {

// What the connection's error hook records; read on the owner thread after each request.
struct ErrorRecord {
    // Nothing resets this, so during creation a nonzero value means that some request so far has
    // failed.
    int last_code = 0;
    // The window whose loss matters: the parent while it is being probed, then our own window once
    // creation succeeds.
    unsigned long window = 0;
    bool window_gone = false;
};

// Shared by the handle and, through raw pointers, by Xlib's error callbacks. It lives on the heap,
// so moving a `ChildWindow` leaves those pointers valid.
struct ChildWindowState {
    std::chrono::steady_clock::time_point created_at = std::chrono::steady_clock::now();
    std::mutex connection_lock;  // every use of `display`; held by the drop, tried by nothing else
    ::Display* display = nullptr;
    ::Window window = 0;
    ::Colormap colormap = 0;
    ::GC gc = nullptr;
    ::Visual* visual = nullptr;
    ErrorRecord errors;
    // Set once the window or the connection is lost, and never cleared; teardown then sends no
    // more requests.
    std::atomic<bool> gone{false};

    // Guards the frame together with its two sides, so that a painter never pairs one frame's
    // pixels with another's size.
    std::mutex frame_lock;
    std::shared_ptr<const std::vector<std::uint32_t>> frame;
    std::uint32_t frame_width = 0;
    std::uint32_t frame_height = 0;

    std::mutex input_lock;
    WindowInput input;

    std::shared_ptr<ChildTimerSlot> tick = std::make_shared<ChildTimerSlot>();

    std::mutex size_lock;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The requested size had a zero side although the real window is 1 pixel there; the server's
    // size reports are then ignored.
    bool zero_size = false;
};

}  // namespace detail

using detail::ChildWindowState;
using Kind = ChildWindowError::Kind;

struct ChildWindowAccess {
    // Dereferences without a test, so the handle must still hold its state; a moved-from one does
    // not.
    static ChildWindowState& state(const ChildWindow& w) { return *w.state_; }
    static ChildResult check(const ChildWindow& w) {
        // The thread is compared first, so a call from a foreign thread is refused before the
        // state is touched.
        if (std::this_thread::get_id() != w.owner_)
            return std::unexpected(ChildWindowError{Kind::wrong_thread, 0, 0, {}});
        // A moved-from handle has no state and answers the same as a window that was destroyed.
        if (!w.state_ || w.state_->gone.load()) return std::unexpected(ChildWindowError{Kind::window_gone, 0, 0, {}});
        return {};
    }
    static ChildWindow make(std::shared_ptr<ChildWindowState> state) {
        return ChildWindow(std::move(state), std::this_thread::get_id());
    }
};

namespace {

std::unexpected<ChildWindowError> failure(Kind kind) { return std::unexpected(ChildWindowError{kind, 0, 0, {}}); }
std::unexpected<ChildWindowError> failure(std::string text) {
    return std::unexpected(ChildWindowError{Kind::message, 0, 0, std::move(text)});
}

// The connection's error hook: every X error of our requests lands here and is recorded, never
// passed on to the process-wide handler (Xlib's default one exits the process).
int record_error(::Display* display, xError* error, XExtCodes* codes, int* /*return_code*/) {
    XEDataObject object;
    object.display = display;
    // The hook gets no user pointer, so the record is found through the connection's extension
    // list, under the number that `install_error_hook` registered.
    XExtData* data = XFindOnExtensionList(XEHeadOfExtensionList(object), codes->extension);
    // Nonzero tells Xlib that the error is handled, even when there is no record to write; 0 would
    // pass it to the process-wide handler.
    if (data == nullptr) return 1;
    auto* record = reinterpret_cast<detail::ErrorRecord*>(data->private_data);
    record->last_code = error->errorCode;
    const bool ours = error->resourceID == record->window;
    // Other errors leave the window usable: a BadMatch from setting the focus on an unviewable
    // window, for example, is recorded in `last_code` only.
    if (ours && (error->errorCode == BadWindow || error->errorCode == BadDrawable)) record->window_gone = true;
    return 1;
}

// The record belongs to the state, not to Xlib: nothing to free when the display closes.
int keep_private(XExtData* /*data*/) { return 0; }

// A lost connection (the X server gone) must not end the host's process either.
void connection_lost(::Display* /*display*/, void* user) { static_cast<ChildWindowState*>(user)->gone.store(true); }

// Must run before the first request whose error should be caught. XAddExtension registers a
// client-side extension that exists only to give this connection a number and a hook slot.
bool install_error_hook(ChildWindowState& state) {
    XExtCodes* codes = XAddExtension(state.display);
    if (codes == nullptr) return false;
    auto* data = static_cast<XExtData*>(Xcalloc(1, sizeof(XExtData)));
    if (data == nullptr) return false;
    data->number = codes->extension;
    // Without this callback Xlib would call Xfree on `private_data` when the display closes, but
    // that pointer leads into the middle of the state.
    data->free_private = keep_private;
    data->private_data = reinterpret_cast<XPointer>(&state.errors);
    XEDataObject object;
    object.display = state.display;
    XAddToExtensionList(XEHeadOfExtensionList(object), data);
    XESetError(state.display, codes->extension, record_error);
    // Xlib's default exit handler ends the process after an I/O error; this one sets `gone` and
    // returns, so callers must test the flag after any call that talks to the server.
    XSetIOErrorExitHandler(state.display, connection_lost, &state);
    return true;
}

// Also cleans up after a creation that stopped halfway, which is why each resource is tested
// before it is released. The caller holds the connection lock.
void close_connection(ChildWindowState& state) {
    if (state.display == nullptr) return;
    if (!state.gone.load()) {
        if (state.gc != nullptr) XFreeGC(state.display, state.gc);
        // A window already destroyed along with its parent must not be destroyed again, since its
        // id no longer names anything of ours.
        if (state.window != 0 && !state.errors.window_gone) XDestroyWindow(state.display, state.window);
        if (state.colormap != 0) XFreeColormap(state.display, state.colormap);
        XSync(state.display, False);
    }
    XCloseDisplay(state.display);
    state.display = nullptr;
}

// Paints the stored frame at the window's origin, or black before the first one. Caller holds the
// connection.
void paint(ChildWindowState& state) {
    std::shared_ptr<const std::vector<std::uint32_t>> frame;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    {
        std::scoped_lock lock(state.frame_lock);
        // Copying the pointer keeps the pixels alive after the lock is released, so a newly stored
        // frame can replace this one while it is still being drawn.
        frame = state.frame;
        width = state.frame_width;
        height = state.frame_height;
    }
    if (!frame) {
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        {
            std::scoped_lock lock(state.size_lock);
            w = std::max(state.width, 1u);
            h = std::max(state.height, 1u);
        }
        XSetForeground(state.display, state.gc, 0);
        XFillRectangle(state.display, state.window, state.gc, 0, 0, w, h);
        XSync(state.display, False);
        return;
    }
    // This image only borrows the stored pixels and lives on the stack, so it must never go to
    // XDestroyImage, which would free both.
    XImage image{};
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.format = ZPixmap;
    // XPutImage only reads the data, so the cast does not lead to a write into the shared frame.
    image.data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(frame->data()));
    // Least significant byte first gives each word the bytes B, G, R, X: 0x00FF8000 is stored as
    // 00 80 FF 00 and shows red 255, green 128, blue 0.
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = 24;
    // Rows are packed without padding: 640 pixels take 2560 bytes. The side limit of 8192 keeps
    // this at 32768 or less.
    image.bytes_per_line = static_cast<int>(width * 4);
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0xFF00;
    image.blue_mask = 0xFF;
    if (XInitImage(&image) == 0) return;
    XPutImage(state.display, state.window, state.gc, &image, 0, 0, 0, 0, width, height);
    // The round trip, unlike a plain flush, makes Xlib read errors while it waits for a reply,
    // where the connection's hook can take them.
    XSync(state.display, False);
}

ui::Modifiers modifiers_of(unsigned int state) {
    ui::Modifiers m;
    m.shift = (state & ShiftMask) != 0;
    m.ctrl = (state & ControlMask) != 0;
    m.alt = (state & Mod1Mask) != 0;
    return m;
}

ui::Vec2 at(int x, int y) { return {static_cast<float>(x), static_cast<float>(y)}; }

// The X pointer buttons: 1 left, 2 middle, 3 right, 8 back, 9 forward; 4 to 7 are wheel steps.
std::optional<WindowButton> button_of(unsigned int button) {
    switch (button) {
        case 1:
            return WindowButton::primary;
        case 2:
            return WindowButton::middle;
        case 3:
            return WindowButton::secondary;
        case 8:
            return WindowButton::extra1;
        case 9:
            return WindowButton::extra2;
        default:
            return std::nullopt;
    }
}

// Gives one line per wheel step, vertical for buttons 4 and 5 and horizontal for 6 and 7; any
// other button gives nothing and is then tried as a real button.
std::optional<ui::Vec2> wheel_lines(unsigned int button) {
    switch (button) {
        case 4:
            return ui::Vec2{0.0f, 1.0f};
        case 5:
            return ui::Vec2{0.0f, -1.0f};
        case 6:
            return ui::Vec2{1.0f, 0.0f};
        case 7:
            return ui::Vec2{-1.0f, 0.0f};
        default:
            return std::nullopt;
    }
}

void key_event(WindowInput& input, XKeyEvent& event, bool pressed) {
    const ui::Modifiers modifiers = modifiers_of(event.state);
    // Index 0 is the key's unshifted symbol, so a shortcut sees the same key with or without
    // Shift; the text below does apply the modifiers. One press can therefore yield both a key and
    // a character, such as key A and text "A" with Shift held.
    if (const auto key = key_of_keysym(static_cast<std::uint32_t>(XLookupKeysym(&event, 0)))) {
        window_key(input, *key, pressed, modifiers);
    }
    if (!pressed || modifiers.ctrl) return;  // with Ctrl held a key is a shortcut, never text
    KeySym keysym = NoSymbol;
    char ignored[8];
    // Called for the keysym alone, which reflects Shift and the layout; the Latin-1 bytes it also
    // writes are dropped.
    XLookupString(&event, ignored, sizeof ignored, &keysym, nullptr);
    const std::uint32_t code_point = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    // Zero means that the keysym has no character, as with arrows and modifier keys.
    if (code_point != 0) window_text(input, code_point);
}

// One X event of our window into the input (caller holds the connection).
void take_event(ChildWindowState& state, XEvent& event) {
    if (event.xany.window != state.window) return;
    std::unique_lock input_lock(state.input_lock);
    WindowInput& input = state.input;
    switch (event.type) {
        case Expose:
            // One exposure can arrive as several rectangles, with `count` telling how many follow.
            // Painting covers the whole frame, so only the last needs it.
            if (event.xexpose.count == 0) {
                // Drawing waits for the server and needs nothing from the input, so the input lock
                // is released first.
                input_lock.unlock();
                paint(state);
            }
            break;
        case DestroyNotify:
            state.errors.window_gone = true;
            break;
        case ConfigureNotify: {
            std::scoped_lock lock(state.size_lock);
            const auto w = static_cast<std::uint32_t>(event.xconfigure.width);
            const auto h = static_cast<std::uint32_t>(event.xconfigure.height);
            // A requested 0 × 300 exists on the server as 1 × 300. Taking over that report would
            // turn the width into 1, and the empty frame that fits the request would then fail the
            // length check in `present_frame_to_window`.
            if (!state.zero_size && frame_size_in_range(w, h)) {
                state.width = w;
                state.height = h;
            }
            break;
        }
        case MotionNotify:
            window_pointer_moved(input, at(event.xmotion.x, event.xmotion.y), modifiers_of(event.xmotion.state));
            break;
        case ButtonPress:
        case ButtonRelease: {
            const bool pressed = event.type == ButtonPress;
            const XButtonEvent& b = event.xbutton;
            if (const auto lines = wheel_lines(b.button)) {
                // X sends a press and a release for each wheel step; counting only the press keeps
                // one notch at one line.
                if (pressed) window_wheel(input, *lines, at(b.x, b.y), modifiers_of(b.state));
                break;
            }
            const auto button = button_of(b.button);
            if (!button) break;
            // A press takes the keyboard; the implicit grab of the press keeps the pointer ours.
            if (pressed) {
                XSetInputFocus(state.display, state.window, RevertToParent, CurrentTime);
                XSync(state.display, False);
            }
            window_button(input, *button, pressed, at(b.x, b.y), modifiers_of(b.state));
            break;
        }
        // Entering counts as a move, so the input has a pointer position before the first motion
        // event arrives.
        case EnterNotify:
            window_pointer_moved(input, at(event.xcrossing.x, event.xcrossing.y), modifiers_of(event.xcrossing.state));
            break;
        case LeaveNotify: {
            // While a button holds the implicit grab the pointer stays ours; its end reports the leave.
            const bool held = std::find(input.pressed.begin(), input.pressed.end(), true) != input.pressed.end();
            // Dragging out with a button down gives a NotifyNormal leave, which is skipped;
            // releasing outside ends the grab and brings the NotifyUngrab leave that counts.
            if (event.xcrossing.mode == NotifyUngrab || (event.xcrossing.mode == NotifyNormal && !held)) {
                window_pointer_left(input);
            }
            break;
        }
        case FocusIn:
        case FocusOut:
            // Keyboard grabs move the focus only for a while, and NotifyPointer events come from
            // the pointer's position, so neither counts as a focus change.
            if (event.xfocus.detail == NotifyPointer || event.xfocus.mode == NotifyGrab ||
                event.xfocus.mode == NotifyUngrab) {
                break;
            }
            window_focus(input, event.type == FocusIn);
            break;
        case KeyPress:
        case KeyRelease:
            key_event(input, event.xkey, event.type == KeyPress);
            break;
        default:
            break;
    }
}

// Run after the round trip that ends an operation: by then the hook has recorded a BadWindow or
// the event loop a DestroyNotify, and this makes the loss permanent.
ChildResult gone_unless_alive(ChildWindowState& state) {
    if (state.errors.window_gone) state.gone.store(true);
    if (state.gone.load()) return failure(Kind::window_gone);
    return {};
}

}  // namespace

std::string describe(const ChildWindowError& error) {
    switch (error.kind) {
        case Kind::wrong_thread:
            return "Child window used from a thread other than its owner";
        case Kind::parent_unusable:
            return "Parent window unusable";
        case Kind::size_out_of_range:
            return "Child window size out of range";
        case Kind::invalid_scale:
            return "Invalid child window scale";
        case Kind::frame_length_mismatch:
            return fmt::format("Frame length mismatch: expected {}, given {}", error.expected, error.given);
        case Kind::window_gone:
            return "Child window gone";
        case Kind::out_of_memory:
            return "Out of memory";
        case Kind::message:
            return error.text;
    }
    // Reached only if `kind` holds a value outside the enumeration.
    return error.text;
}

bool frame_size_in_range(std::uint64_t width, std::uint64_t height) {
    // The sides are tested before the product, which therefore cannot overflow. 8192 × 2048 is
    // exactly 16,777,216 and passes, while 8192 × 2049 does not. A zero side passes too, because
    // creation and resizing raise it to 1 pixel.
    return width <= max_frame_side && height <= max_frame_side && width * height <= max_frame_pixels;
}

void ChildTimerSlot::set(std::function<void()> tick, std::uint32_t period_ms) {
    auto shared = std::make_shared<const std::function<void()>>(std::move(tick));
    std::scoped_lock lock(mutex_);
    tick_ = std::move(shared);
    period_ms_ = period_ms;
}

void ChildTimerSlot::clear() {
    // Declared before the lock, so it is destroyed after the unlock: whatever the callback
    // captured is then released without the mutex held.
    std::shared_ptr<const std::function<void()>> dropped;
    std::scoped_lock lock(mutex_);
    dropped = std::move(tick_);
}

void ChildTimerSlot::fire() {
    std::shared_ptr<const std::function<void()>> tick;
    {
        std::scoped_lock lock(mutex_);
        tick = tick_;
    }
    // The local reference keeps the callback alive even if it clears or replaces itself; the mutex
    // is not recursive, so calling under it would deadlock there.
    if (tick) (*tick)();
}

std::uint32_t ChildTimerSlot::period_ms() const {
    std::scoped_lock lock(mutex_);
    return period_ms_;
}

// The window held until now is destroyed before the other one is taken over; `other` is left
// without a state, so its destructor does nothing.
ChildWindow& ChildWindow::operator=(ChildWindow&& other) noexcept {
    if (this != &other) {
        destroy();
        state_ = std::move(other.state_);
        owner_ = other.owner_;
    }
    return *this;
}

ChildWindow::~ChildWindow() { destroy(); }

void ChildWindow::destroy() {
    if (!state_) return;
    // Others may still hold the slot through `timer_slot`; emptying it first means that a later
    // `fire` finds no callback.
    state_->tick->clear();
    {
        std::scoped_lock lock(state_->connection_lock);
        close_connection(*state_);
    }
    // Stays outside the block above, because this may free the state and with it the mutex that
    // was just locked.
    state_.reset();
}

std::uint64_t ChildWindow::window_id() const { return state_ ? state_->window : 0; }

std::shared_ptr<ChildTimerSlot> ChildWindow::timer_slot() const { return state_ ? state_->tick : nullptr; }

std::expected<ChildWindow, ChildWindowError> create_child_window(std::uint64_t parent, std::uint32_t width,
                                                                 std::uint32_t height) {
    if (!frame_size_in_range(width, height)) return failure(Kind::size_out_of_range);
    if (parent == 0) return failure(Kind::parent_unusable);
    auto state = std::make_shared<ChildWindowState>();
    state->width = width;
    state->height = height;
    state->zero_size = width == 0 || height == 0;
    // The drop closes whatever part was made, so every failure below leaves nothing behind.
    ChildWindow window = ChildWindowAccess::make(state);
    // Declared after `window`, so a failing return unlocks first and only then runs the handle's
    // destructor, which takes this same lock.
    std::scoped_lock lock(state->connection_lock);
    state->display = XOpenDisplay(nullptr);
    if (state->display == nullptr) return failure("XOpenDisplay: no display");
    if (!install_error_hook(*state)) return failure(Kind::out_of_memory);
    ::Display* display = state->display;
    state->errors.window = static_cast<unsigned long>(parent);
    XWindowAttributes parent_attributes{};
    // Waits for the server's answer, so a bad parent id shows up here, before anything is created
    // in it.
    if (XGetWindowAttributes(display, parent, &parent_attributes) == 0 || state->errors.last_code != 0) {
        return failure(Kind::parent_unusable);
    }
    XVisualInfo info{};
    // The masks must match exactly, because `paint` sends words laid out as 0xRRGGBB without
    // converting them.
    if (XMatchVisualInfo(display, XScreenNumberOfScreen(parent_attributes.screen), 24, TrueColor, &info) == 0 ||
        info.red_mask != 0xFF0000 || info.green_mask != 0xFF00 || info.blue_mask != 0xFF) {
        return failure("XMatchVisualInfo: no 24-bit TrueColor visual");
    }
    state->visual = info.visual;
    state->colormap = XCreateColormap(display, parent_attributes.root, info.visual, AllocNone);
    XSetWindowAttributes attributes{};
    // The visual can differ from the parent's. The server then refuses the window with BadMatch
    // unless it gets its own colormap and border pixel, as nothing can be inherited.
    attributes.colormap = state->colormap;
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                            ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                            FocusChangeMask;
    // Returns an id at once, whether or not the server accepts the window; a refusal is known only
    // after the XSync below. X also refuses zero sides, hence the minimum of 1.
    state->window = XCreateWindow(display, parent, 0, 0, std::max(width, 1u), std::max(height, 1u), 0, 24, InputOutput,
                                  info.visual, CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    state->gc = XCreateGC(display, state->window, 0, nullptr);
    // A held key then repeats as presses alone, without a release before each, so it stays down
    // until it is really let go.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    XMapWindow(display, state->window);
    XSync(display, False);
    if (state->errors.last_code != 0) {
        state->errors.window_gone = true;  // nothing to destroy: the server refused the window
        return failure(Kind::parent_unusable);
    }
    // From here on, a BadWindow or BadDrawable for our own window marks it as gone.
    state->errors.window = state->window;
    return window;
}

std::pair<std::uint32_t, std::uint32_t> window_client_size(const ChildWindow& window) {
    ChildWindowState& state = ChildWindowAccess::state(window);
    std::scoped_lock lock(state.size_lock);
    return {state.width, state.height};
}

ChildResult pump_child_window(ChildWindow& window) {
    if (auto checked = ChildWindowAccess::check(window); !checked) return checked;
    ChildWindowState& state = ChildWindowAccess::state(window);
    std::scoped_lock lock(state.connection_lock);
    // Xlib lets a connection's hook take only the errors it reads while waiting for a reply; an
    // error read with the events would go to the process-wide handler. So every batch of requests
    // ends in a round trip, and events are read only after one.
    XSync(state.display, False);
    // XPending is tested so that XNextEvent never blocks. `gone` is tested each time round because
    // handling an event can itself talk to the server and lose the connection.
    while (!state.gone.load() && XPending(state.display) > 0) {
        XEvent event;
        XNextEvent(state.display, &event);
        take_event(state, event);
    }
    return gone_unless_alive(state);
}

std::expected<WindowRawInput, ChildWindowError> collect_window_input(ChildWindow& window, float scale) {
    if (auto checked = ChildWindowAccess::check(window); !checked) return std::unexpected(checked.error());
    ChildWindowState& state = ChildWindowAccess::state(window);
    const auto [width, height] = window_client_size(window);
    const auto finite = [](float v) { return std::isfinite(v); };
    // Event coordinates are 16-bit in X, so the two extremes cover any position. A scale of 1e-38
    // is positive but turns 32767 into infinity and is refused, and the negated comparison also
    // catches NaN. Failing here leaves the collected events in place for the next call.
    if (!(scale > 0.0f) || !finite(scale) || !finite(32767.0f / scale) || !finite(-32768.0f / scale) ||
        !finite(static_cast<float>(width) / scale) || !finite(static_cast<float>(height) / scale)) {
        return failure(Kind::invalid_scale);
    }
    WindowRawInput raw;
    {
        std::scoped_lock lock(state.input_lock);
        // Events and the focus change are handed over once; modifiers and focus are lasting state
        // and stay for the next pass.
        raw.events = std::exchange(state.input.events, {});
        raw.modifiers = state.input.modifiers;
        raw.focused = state.input.focused;
        raw.focus_changed = std::exchange(state.input.focus_changed, false);
    }
    for (ui::InputEvent& event : raw.events) {
        if (event.kind == ui::InputEvent::Kind::pointer_moved || event.kind == ui::InputEvent::Kind::pointer_button) {
            event.pos = {event.pos.x / scale, event.pos.y / scale};
        }
    }
    // In points, like the positions: 800 × 600 pixels at scale 2 give 400 × 300.
    raw.screen = {{0.0f, 0.0f}, {static_cast<float>(width) / scale, static_cast<float>(height) / scale}};
    raw.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - state.created_at).count();
    raw.pixels_per_point = scale;
    return raw;
}

ChildResult present_frame_to_window(ChildWindow& window, std::span<const std::uint32_t> pixels) {
    if (auto checked = ChildWindowAccess::check(window); !checked) return checked;
    ChildWindowState& state = ChildWindowAccess::state(window);
    const auto [width, height] = window_client_size(window);
    if (!frame_size_in_range(width, height)) return failure(Kind::size_out_of_range);
    // Widened before multiplying; a 640 × 480 window expects 307,200 words.
    const std::size_t expected = std::size_t{width} * height;
    if (pixels.size() != expected) {
        return std::unexpected(ChildWindowError{Kind::frame_length_mismatch, expected, pixels.size(), {}});
    }
    // Reached with no pixels only when a side is 0; the frame stored earlier is kept.
    if (pixels.empty()) return {};
    std::shared_ptr<const std::vector<std::uint32_t>> frame;
    try {
        // The span belongs to the caller, while later Expose events repaint from this copy. It is
        // made before the lock, so a failed allocation leaves the old frame intact.
        frame = std::make_shared<const std::vector<std::uint32_t>>(pixels.begin(), pixels.end());
    } catch (const std::bad_alloc&) {
        return failure(Kind::out_of_memory);
    }
    {
        std::scoped_lock lock(state.frame_lock);
        state.frame = std::move(frame);
        state.frame_width = width;
        state.frame_height = height;
    }
    std::scoped_lock lock(state.connection_lock);
    paint(state);
    return gone_unless_alive(state);
}

ChildResult resize_child_window(ChildWindow& window, std::uint32_t width, std::uint32_t height) {
    if (auto checked = ChildWindowAccess::check(window); !checked) return checked;
    if (!frame_size_in_range(width, height)) return failure(Kind::size_out_of_range);
    ChildWindowState& state = ChildWindowAccess::state(window);
    {
        std::scoped_lock lock(state.size_lock);
        // The size is stored before the request goes out, so the next frame is checked against the
        // new size without waiting for the server's report.
        state.width = width;
        state.height = height;
        state.zero_size = width == 0 || height == 0;
    }
    std::scoped_lock lock(state.connection_lock);
    XResizeWindow(state.display, state.window, std::max(width, 1u), std::max(height, 1u));
    XSync(state.display, False);
    return gone_unless_alive(state);
}

ChildResult start_child_timer(ChildWindow& window, std::uint64_t seconds, std::uint64_t nanoseconds,
                              std::function<void()> tick) {
    if (auto checked = ChildWindowAccess::check(window); !checked) return checked;
    std::uint64_t period = 0;
    // Whole milliseconds, with the rest cut off: 0 s and 16,666,667 ns give 16, and 999,999 ns
    // alone gives 0 and is refused. The overflow checks stop a huge number of seconds from
    // wrapping into the valid range.
    if (__builtin_mul_overflow(seconds, std::uint64_t{1000}, &period) ||
        __builtin_add_overflow(period, nanoseconds / 1'000'000, &period) || period < 1 || period > 60000) {
        return failure("Invalid child timer period");
    }
    ChildWindowAccess::state(window).tick->set(std::move(tick), static_cast<std::uint32_t>(period));
    return {};
}

ChildResult stop_child_timer(ChildWindow& window) {
    if (auto checked = ChildWindowAccess::check(window); !checked) return checked;
    // Only the callback goes; `period_ms` keeps returning the last period.
    ChildWindowAccess::state(window).tick->clear();
    return {};
}

}  // namespace tarvel::vst
