#pragma once
// The standalone's native window: SDL2 video, an OpenGL 3.3 core context, ImGui's SDL and OpenGL 3
// back ends, one toolkit context. It waits for input, a repaint request or a due delayed repaint,
// then runs the client's logic and its UI passes (a discarded pass is run again before anything is
// shown), renders and swaps; frames come no faster than the display refreshes, with a vsync or
// without. The borderless window moves and resizes through SDL's hit test, answered
// from the layout the previous pass published. The toolkit's memory is read at start and written every
// autosave interval and at exit.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "tarvel/window/client/window_client.hpp"
#include "ui-toolkit/texture_store.hpp"

namespace tarvel::window {

// What a test or a benchmark sees of a running window, after each presented frame.
class FrameProbe {
public:
    virtual ~FrameProbe() = default;
    // Frames presented so far (the first is 1).
    [[nodiscard]] virtual std::uint64_t frames() const = 0;
    // Seconds from the start of the run to the end of the last swap.
    [[nodiscard]] virtual double seconds_since_start() const = 0;
    // The last presented frame read back from the back buffer: straight, opaque RGBA.
    [[nodiscard]] virtual ui::Image read_pixels() = 0;
    // The last presented frame drawn again whole, from nothing, and read back: what read_pixels
    // must equal. The next frame is drawn as if this had not been.
    [[nodiscard]] virtual ui::Image read_whole_redraw() = 0;
    // The SDL window id, for events a script pushes.
    [[nodiscard]] virtual std::uint32_t sdl_window_id() const = 0;
    [[nodiscard]] virtual ui::Context& context() = 0;
    // Runs the script again after this many seconds even when no frame comes by then, as a person
    // looks at a window that has nothing new to draw; it draws no frame itself.
    virtual void look_again_in(double seconds) = 0;
};

// Called after every presented frame (and when a look it asked for is due); false closes the window
// as the user would.
using FrameScript = std::function<bool(FrameProbe&)>;

// Runs the window until it is closed (our close button, the window manager's close, SIGTERM).
// Failures of SDL, the window, the context or the creator come back as their text.
[[nodiscard]] std::expected<void, std::string> run_native_window(const WindowOptions& options,
                                                                 std::span<const std::uint8_t> icon_png,
                                                                 ClientCreator creator, FrameScript script = {});

// The same as a WindowRunner, for the program.
[[nodiscard]] WindowRunner native_window_runner();

}  // namespace tarvel::window
