#pragma once
// What a panel needs of an open embedded plug-in editor: keep the plug-in's view sized to the area,
// tell it about focus, forward input, take its newest frame and read the cursor it asked for. The
// embedded editor implements it; a panel sees only this, so tests can stand in a surface of their own.

#include <cstdint>
#include <variant>
#include <vector>

#include "vst3-abi/editor.hpp"

namespace tarvel::vst3host {

// Shift, ctrl, alt, command; they become bits 0 to 3 of the wire record.
struct EmbeddedModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;
    friend bool operator==(const EmbeddedModifiers&, const EmbeddedModifiers&) = default;
};

// Input in frame pixels from the frame's top-left corner. The variant's index is the event's tag.
struct PointerMovedInput {
    float x = 0;
    float y = 0;
    EmbeddedModifiers modifiers;
};
struct ButtonInput {
    std::uint8_t button = 0;  // 0 primary, 1 secondary, 2 middle
    bool pressed = false;
    float x = 0;
    float y = 0;
    EmbeddedModifiers modifiers;
};
struct PointerLeftInput {};
struct WheelInput {
    float x = 0;  // scroll amounts in frame pixels
    float y = 0;
    EmbeddedModifiers modifiers;
};
struct KeyInput {
    vst3::SurfaceKey key = vst3::SurfaceKey::DownArrow;
    bool pressed = false;
    EmbeddedModifiers modifiers;
};
struct TextInput {
    char32_t character = 0;  // one Unicode scalar value
    EmbeddedModifiers modifiers;
};
struct HostFinishInput {
    bool dark = false;
};
struct HostLanguageInput {
    std::uint8_t language = 0;  // the host's language index 0..=9
};
using EmbeddedInputEvent = std::variant<PointerMovedInput, ButtonInput, PointerLeftInput, WheelInput, KeyInput,
                                        TextInput, HostFinishInput, HostLanguageInput>;

// The wire record an input event becomes, one to one.
[[nodiscard]] vst3::SurfaceInputEvent to_surface_input_event(const EmbeddedInputEvent& event);

// One presented frame: width x height RGBA pixels, straight alpha, rows top to bottom, no padding.
struct EmbeddedFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Logical size in points.
struct ViewSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ViewSize&, const ViewSize&) = default;
};

// The host operations a panel drives once per UI frame, all on the UI thread.
class FrameSurface {
public:
    virtual ~FrameSurface() = default;
    // The area's logical size and its pixels per point; the plug-in's view follows it.
    virtual void set_view_size(std::uint32_t width, std::uint32_t height, float scale) = 0;
    virtual void set_view_focus(bool focused) = 0;
    virtual void push_input(const EmbeddedInputEvent& event) = 0;
    // Copies the newest frame into `into` (its buffer is reused) when one newer than `last_counter`
    // was presented, and advances the counter; false when there is nothing new.
    virtual bool take_frame(std::uint64_t& last_counter, EmbeddedFrame& into) = 0;
    // The cursor the plug-in last asked for.
    [[nodiscard]] virtual vst3::SurfaceCursor cursor() const = 0;
    // The logical size the plug-in asked for (980 x 620 until it asks).
    [[nodiscard]] virtual ViewSize requested_view_size() const = 0;
};

}  // namespace tarvel::vst3host
