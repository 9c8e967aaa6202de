#pragma once
// What a program hands the native window layer, and what the window layer calls back: the window's
// options, the client's two per-frame passes and its few fixed answers, and the creator that builds
// the client once the toolkit context exists. Headless: the window layer itself sits above this and
// is linked only by the program, so everything else can be built and tested without SDL or OpenGL.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/region.hpp"

union SDL_Event;

namespace tarvel::window {

// The window to open: title, application id (the X11 WM_CLASS), inner size and minimum inner size
// in logical points, and whether the toolkit's memory is read at start and written back.
struct WindowOptions {
    std::string title;
    std::string app_id;
    ui::Vec2 inner_size{1080.0f, 694.0f};
    ui::Vec2 min_inner_size{800.0f, 574.0f};
    bool persist_memory = false;
};

// A premultiplied clear colour as four floats in 0..1.
struct ClearColour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    bool operator==(const ClearColour&) const = default;
};

// The application the window runs. Every call comes on the window thread.
class WindowClient {
public:
    virtual ~WindowClient() = default;
    // Upkeep before the UI pass: outputs, workers.
    virtual void logic(ui::Context& context) = 0;
    // One UI pass over the root region of the window.
    virtual void draw(ui::Region& root) = 0;
    [[nodiscard]] virtual ClearColour clear_colour() const = 0;
    // How often the window layer saves its own memory (it also saves at exit).
    [[nodiscard]] virtual double autosave_seconds() const { return 30.0; }
    // The window manager asks the window to close. False keeps it open: the client closes it itself
    // later (through the toolkit's close command), for instance once the user was asked about
    // unsaved work. Its own close command and the end of the process never ask.
    [[nodiscard]] virtual bool close_requested() { return true; }
    // An event for another window the client opened (an editor's own window), which the main UI
    // never sees; true when the client took it. A client with no windows of its own takes none.
    virtual bool handle_other_window_event(const SDL_Event& event) {
        (void)event;
        return false;
    }
};

// Builds the client once, with the window's toolkit context; an error text ends the run.
using ClientCreator = std::function<std::expected<std::unique_ptr<WindowClient>, std::string>(ui::Context&)>;

// Runs a window until it is closed: the layer's own failures and the creator's come back as text.
using WindowRunner = std::function<std::expected<void, std::string>(
    const WindowOptions& options, std::span<const std::uint8_t> icon_png, ClientCreator creator)>;

}  // namespace tarvel::window
