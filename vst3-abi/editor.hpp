#pragma once
// Editor hosting: the frame a view asks to resize through, content scaling, the Linux run loop with
// its timer and descriptor handlers, and the private frame-surface wire format by which an editor
// draws into the host's own window. The view itself (`IPlugView`, `ViewRect`) sits with the edit
// controller that creates it. Host and plug-in both include this header, so both read one layout.

#include "vst3-abi/component.hpp"

namespace tarvel::vst3 {

// Platform types a host passes to `IPlugView::attached`.
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kPlatformTypeFrameSurface = "MorvekFrameSurface";

// The host side of a view: the view asks here to be given a new size.
class IPlugFrame : public FUnknown {
public:
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;

    static constexpr Uid iid = uid_from_text("367FAF01-AFA9-4693-8D4D-A2A0ED0882A3");

protected:
    ~IPlugFrame() = default;
};

using ScaleFactor = float;

// Lets the host tell a view how many pixels make one logical point.
class IPlugViewContentScaleSupport : public FUnknown {
public:
    virtual tresult setContentScaleFactor(ScaleFactor factor) = 0;

    static constexpr Uid iid = uid_from_text("65ED9690-8AC4-4525-8AAD-EF7A72EA703F");

protected:
    ~IPlugViewContentScaleSupport() = default;
};

using FileDescriptor = int;
using TimerInterval = std::uint64_t;

// Called on the host's UI thread when a registered descriptor becomes readable.
class IEventHandler : public FUnknown {
public:
    virtual void onFDIsSet(FileDescriptor fd) = 0;

    static constexpr Uid iid = uid_from_text("561E65C9-13A0-496F-813A-2C35654D7983");

protected:
    ~IEventHandler() = default;
};

// Called on the host's UI thread at (about) the interval it was registered with.
class ITimerHandler : public FUnknown {
public:
    virtual void onTimer() = 0;

    static constexpr Uid iid = uid_from_text("10BDD94F-4142-4774-821F-AD8FECA72CA9");

protected:
    ~ITimerHandler() = default;
};

// Linux views have no message loop of their own: they borrow the host's through this interface,
// which the plug-in queries from the frame it was given.
class IRunLoop : public FUnknown {
public:
    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;

    static constexpr Uid iid = uid_from_text("18C35366-9776-4F1A-9C5B-83857A871389");

protected:
    ~IRunLoop() = default;
};

// ---- Frame surface: the editor renders pixels, the host shows them and feeds input back ----

// One input record the host writes into the plug-in's buffer (24 bytes).
struct SurfaceInputEvent {
    std::uint32_t kind;
    std::uint32_t a;
    std::uint32_t modifiers;
    std::uint32_t code;
    float x;
    float y;
};
static_assert(sizeof(SurfaceInputEvent) == 24);
static_assert(offsetof(SurfaceInputEvent, kind) == 0);
static_assert(offsetof(SurfaceInputEvent, a) == 4);
static_assert(offsetof(SurfaceInputEvent, modifiers) == 8);
static_assert(offsetof(SurfaceInputEvent, code) == 12);
static_assert(offsetof(SurfaceInputEvent, x) == 16);
static_assert(offsetof(SurfaceInputEvent, y) == 20);

// `SurfaceInputEvent::kind`. A reader skips kinds it does not know.
namespace surface_event {
inline constexpr std::uint32_t kPointerMoved = 1;
inline constexpr std::uint32_t kButtonPressed = 2;
inline constexpr std::uint32_t kButtonReleased = 3;
inline constexpr std::uint32_t kPointerLeft = 4;
inline constexpr std::uint32_t kWheel = 5;
inline constexpr std::uint32_t kKeyPressed = 6;
inline constexpr std::uint32_t kKeyReleased = 7;
inline constexpr std::uint32_t kText = 8;
inline constexpr std::uint32_t kHostFinish = 10;
inline constexpr std::uint32_t kHostLanguage = 12;
}  // namespace surface_event

// Bits of `SurfaceInputEvent::modifiers`.
namespace surface_modifier {
inline constexpr std::uint32_t kShift = 1u << 0;
inline constexpr std::uint32_t kCtrl = 1u << 1;
inline constexpr std::uint32_t kAlt = 1u << 2;
inline constexpr std::uint32_t kCommand = 1u << 3;
}  // namespace surface_modifier

// Key codes of kinds 6 and 7: the code is the index in this order plus one.
enum class SurfaceKey : std::uint8_t {
    DownArrow,
    LeftArrow,
    RightArrow,
    UpArrow,
    Escape,
    Tab,
    Backspace,
    Enter,
    Space,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    Minus,
    Equals,
    Period,
    Comma,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    A,
    C,
    V,
    X,
    Y,
    Z,
};
inline constexpr std::uint32_t kSurfaceKeyCount = 35;

[[nodiscard]] constexpr std::uint32_t surface_key_code(SurfaceKey key) { return static_cast<std::uint32_t>(key) + 1; }
static_assert(surface_key_code(SurfaceKey::Z) == kSurfaceKeyCount);

// Cursor codes a plug-in passes to `set_cursor`; anything else shows the default arrow.
enum class SurfaceCursor : std::uint32_t {
    Arrow = 0,
    PointingHand = 1,
    TextBeam = 2,
    ResizeVertical = 3,
    ResizeHorizontal = 4,
    OpenHand = 5,
    ClosedHand = 6,
};

// The cursor to show for a code the plug-in set: unknown codes are the arrow.
[[nodiscard]] constexpr SurfaceCursor surface_cursor_from_code(std::uint32_t code) {
    return code <= static_cast<std::uint32_t>(SurfaceCursor::ClosedHand) ? static_cast<SurfaceCursor>(code)
                                                                         : SurfaceCursor::Arrow;
}

// The callbacks a plug-in calls on its own threads. Pixels are rows of width x height RGBA bytes
// (straight alpha, top row first, no padding); `wait` answers 1 when something is pending.
using SurfacePresentFn = void (*)(void* context, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height);
using SurfaceReadEventsFn = std::uint32_t (*)(void* context, SurfaceInputEvent* out, std::uint32_t max);
using SurfaceWaitFn = bool (*)(void* context, std::uint32_t timeout_ms);
using SurfaceSetCursorFn = void (*)(void* context, std::uint32_t code);

inline constexpr std::uint32_t kFrameSurfaceVersion = 1;
inline constexpr std::uint32_t kFrameSurfaceMaxSide = 8192;

// What the host passes as the "parent" of `attached` with the frame-surface platform type (48 bytes).
// It stays valid until `IPlugView::removed` has returned.
struct FrameSurfaceDescriptor {
    std::uint32_t version;
    std::uint32_t size;
    void* context;
    SurfacePresentFn present;
    SurfaceReadEventsFn read_events;
    SurfaceWaitFn wait;
    SurfaceSetCursorFn set_cursor;
};
static_assert(sizeof(FrameSurfaceDescriptor) == 48);
static_assert(offsetof(FrameSurfaceDescriptor, version) == 0);
static_assert(offsetof(FrameSurfaceDescriptor, size) == 4);
static_assert(offsetof(FrameSurfaceDescriptor, context) == 8);
static_assert(offsetof(FrameSurfaceDescriptor, present) == 16);
static_assert(offsetof(FrameSurfaceDescriptor, read_events) == 24);
static_assert(offsetof(FrameSurfaceDescriptor, wait) == 32);
static_assert(offsetof(FrameSurfaceDescriptor, set_cursor) == 40);

// The reader's acceptance rule: a later host may append fields, an older or broken one is refused.
[[nodiscard]] inline bool frame_surface_descriptor_usable(const FrameSurfaceDescriptor* descriptor) {
    return descriptor != nullptr && descriptor->version == kFrameSurfaceVersion &&
           descriptor->size >= sizeof(FrameSurfaceDescriptor) && descriptor->present != nullptr &&
           descriptor->read_events != nullptr && descriptor->wait != nullptr && descriptor->set_cursor != nullptr;
}

}  // namespace tarvel::vst3
