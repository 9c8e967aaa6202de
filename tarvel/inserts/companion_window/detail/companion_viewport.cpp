/*
 * Shows the slot's open embedded editor in an SDL window of its own, once per UI frame.
 * show_insert_editor_viewport finds the surface; show() then computes the geometry, opens or
 * updates the window and draws, sending the surface what changed and uploading its new frame.
 * Events come separately through handle_event and go to the same surface, but a close is only
 * noted there and carried out by show(). The window has its own GL context, so drawing restores
 * the one that was current before. stop_showing returns everything to the empty state.
 */
#include "tarvel/inserts/companion_window/companion_viewport.hpp"

#include <SDL_opengl.h>

#include <cmath>
#include <mutex>

#include "tarvel/inserts/companion_window/detail/surface_input.hpp"
#include "ui-toolkit/sdl_input.hpp"
#include "ui-toolkit/ui_lock.hpp"

namespace tarvel::shell {
namespace {

// The delay asked for after each drawn frame, at most about 40 frames a second from this request
// alone.
constexpr auto frame_interval = std::chrono::milliseconds(25);

// A failed query or an empty mode gives no size, and the geometry then falls back to its fixed
// room of 1368 x 805.
std::optional<MonitorSize> monitor_of(int display_index) {
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(display_index, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return std::nullopt;
    return MonitorSize{static_cast<std::uint32_t>(mode.w), static_cast<std::uint32_t>(mode.h)};
}

// SDL has no open or closed hand among its system cursors, so these take the pointing hand and the
// four-way arrow. Without a default case, a value outside the list also ends as the arrow.
SDL_SystemCursor system_cursor(vst3::SurfaceCursor cursor) {
    switch (cursor) {
        case vst3::SurfaceCursor::PointingHand:
            return SDL_SYSTEM_CURSOR_HAND;
        case vst3::SurfaceCursor::TextBeam:
            return SDL_SYSTEM_CURSOR_IBEAM;
        case vst3::SurfaceCursor::ResizeVertical:
            return SDL_SYSTEM_CURSOR_SIZENS;
        case vst3::SurfaceCursor::ResizeHorizontal:
            return SDL_SYSTEM_CURSOR_SIZEWE;
        case vst3::SurfaceCursor::OpenHand:
            return SDL_SYSTEM_CURSOR_HAND;
        case vst3::SurfaceCursor::ClosedHand:
            return SDL_SYSTEM_CURSOR_SIZEALL;
        case vst3::SurfaceCursor::Arrow:
            break;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

// The previous GL context comes back after the viewport drew, so the main window's pass continues.
class CurrentContextKeeper {
public:
    CurrentContextKeeper() : window_(SDL_GL_GetCurrentWindow()), context_(SDL_GL_GetCurrentContext()) {}
    ~CurrentContextKeeper() {
        // If no context was current at construction, there is nothing to restore and the current
        // one is left as it is.
        if (window_ != nullptr && context_ != nullptr) SDL_GL_MakeCurrent(window_, context_);
    }
    CurrentContextKeeper(const CurrentContextKeeper&) = delete;
    CurrentContextKeeper& operator=(const CurrentContextKeeper&) = delete;

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

}  // namespace

// Frees SDL and GL objects if a window is still open, so the viewport has to be destroyed before
// SDL shuts down.
CompanionViewport::~CompanionViewport() { stop_showing(); }

// The result says whose event it is, not whether it was used: false leaves it to the other
// windows.
bool CompanionViewport::handle_event(const SDL_Event& event) {
    if (window_ == nullptr) return false;
    if (ui::sdl_event_window_id(event) != SDL_GetWindowID(window_)) return false;
    if (shown_ == nullptr) return true;
    if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                // Only noted, because closing the editor needs the slot, which show() receives
                // with the next frame.
                close_noted_ = true;
                return true;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                shown_->set_view_focus(true);
                return true;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                shown_->set_view_focus(false);
                return true;
            default:
                break;
        }
    }
    // The ratio comes from the last frame drawn, so input is matched to the picture the user sees.
    // Window events not handled above pass through here too.
    for (const auto& input : surface_input_for(event, {frame_pixels_per_point_})) shown_->push_input(input);
    return true;
}

void CompanionViewport::show_cursor(vst3::SurfaceCursor cursor) {
    // Cached by SDL cursor and not by the plug-in's value, so the pointing and the open hand share
    // one object.
    SDL_Cursor*& made = cursors_[system_cursor(cursor)];
    if (made == nullptr) made = SDL_CreateSystemCursor(system_cursor(cursor));
    if (made != nullptr && SDL_GetCursor() != made) SDL_SetCursor(made);
}

// Forgetting what was sent makes the next draw send size, scale, finish and language again, which
// a new surface has not yet received.
void CompanionViewport::reset_surface_view() {
    frame_counter_ = 0;
    frame_ = {};
    sent_size_.reset();
    sent_scale_ = 0;
    sent_dark_.reset();
    sent_language_.reset();
    frames_shown_ = 0;
}

// Can be called in any state, also twice in a row: without a window it only clears the fields.
void CompanionViewport::stop_showing() {
    shown_ = nullptr;
    close_noted_ = false;
    focus_requested_ = false;
    set_inner_.reset();
    reset_surface_view();
    if (window_ == nullptr) return;
    {
        // The block ends before the window is destroyed, so the main window's context is current
        // again by then.
        CurrentContextKeeper keep;
        if (context_ != nullptr) {
            SDL_GL_MakeCurrent(window_, context_);
            // A texture belongs to its context, so it is deleted while that context is current and
            // before the context goes.
            if (texture_ != 0) glDeleteTextures(1, &texture_);
            texture_ = 0;
            SDL_GL_MakeCurrent(nullptr, nullptr);
            SDL_GL_DeleteContext(context_);
        }
    }
    context_ = nullptr;
    SDL_DestroyWindow(std::exchange(window_, nullptr));
    // The plug-in's cursors go with its window; the next window makes its own.
    for (SDL_Cursor*& cursor : cursors_) {
        if (cursor != nullptr) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
}

void CompanionViewport::open_or_update(const std::string& title) {
    const int width = static_cast<int>(std::lround(geometry_.inner_width));
    const int height = static_cast<int>(std::lround(geometry_.inner_height));
    if (window_ == nullptr) {
        // Creating a context also makes it current, so the main window's one has to be restored
        // here as well.
        CurrentContextKeeper keep;
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window_ == nullptr) return;
        context_ = SDL_GL_CreateContext(window_);
        // This holds the size last asked for, not the window's actual size, which is how a resize
        // by the user goes unnoticed in the comparison below.
        set_inner_ = std::pair{width, height};
    } else if (set_inner_ != std::pair{width, height}) {
        // Only a change of the wanted size resizes the window; the user's own resizing stays.
        SDL_SetWindowSize(window_, width, height);
        set_inner_ = std::pair{width, height};
    }
    SDL_SetWindowTitle(window_, title.c_str());
    SDL_SetWindowMinimumSize(window_, static_cast<int>(std::lround(geometry_.min_width)),
                             static_cast<int>(std::lround(geometry_.min_height)));
}

void CompanionViewport::upload(const vst3host::EmbeddedFrame& frame) {
    // Straight alpha from the plug-in; the quad is drawn with premultiplied blending.
    std::vector<std::uint8_t> premultiplied(frame.pixels.size());
    // The bound i + 3 leaves out an incomplete pixel at the end of the buffer.
    for (std::size_t i = 0; i + 3 < frame.pixels.size(); i += 4) {
        const unsigned alpha = frame.pixels[i + 3];
        for (int c = 0; c < 3; ++c) {
            // Adding 127 rounds to the nearest value instead of down: 201 at alpha 128 gives 25728
            // + 127 = 25855, and divided by 255 that is 101, not 100.
            premultiplied[i + c] = static_cast<std::uint8_t>((frame.pixels[i + c] * alpha + 127) / 255);
        }
        premultiplied[i + 3] = static_cast<std::uint8_t>(alpha);
    }
    if (texture_ == 0) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The default minifying filter expects mipmaps; as none are uploaded, the texture would be
    // incomplete and not be drawn without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The storage is defined anew with each upload, because the frame's size can change with the
    // window.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(frame.width), static_cast<GLsizei>(frame.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, premultiplied.data());
}

void CompanionViewport::draw_companion_viewport(const ViewportHost& host, vst3host::FrameSurface& surface) {
    // Raises the window once for each newly shown surface, so later frames do not take the front
    // from other windows.
    if (focus_requested_) {
        focus_requested_ = false;
        SDL_RaiseWindow(window_);
    }
    int width = 0;
    int height = 0;
    int pixels_width = 0;
    int pixels_height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    SDL_GL_GetDrawableSize(window_, &pixels_width, &pixels_height);
    // A width of zero would make the division for the scale below meaningless.
    if (width <= 0 || height <= 0) return;
    // Drawable pixels per window point: 1600 pixels across 800 points give 2.
    const float scale = static_cast<float>(pixels_width) / static_cast<float>(width);
    const std::pair<float, float> area{static_cast<float>(width), static_cast<float>(height)};
    const bool size_changed = !sent_size_ || std::abs(sent_size_->first - area.first) > 0.01f ||
                              std::abs(sent_size_->second - area.second) > 0.01f;
    if (size_changed || std::abs(sent_scale_ - scale) > 0.01f) {
        surface.set_view_size(static_cast<std::uint32_t>(area.first), static_cast<std::uint32_t>(area.second), scale);
        sent_size_ = area;
        sent_scale_ = scale;
    }
    // An empty optional differs from both true and false, so the first draw sends the finish in
    // either case; the language below works the same way.
    if (sent_dark_ != host.dark) {
        surface.push_input(vst3host::HostFinishInput{host.dark});
        sent_dark_ = host.dark;
    }
    if (sent_language_ != host.language) {
        surface.push_input(vst3host::HostLanguageInput{host.language});
        sent_language_ = host.language;
    }

    CurrentContextKeeper keep;
    SDL_GL_MakeCurrent(window_, context_);
    // Without a new frame the texture keeps its content, and the last picture is drawn again.
    if (surface.take_frame(frame_counter_, frame_)) {
        upload(frame_);
        ++frames_shown_;
    }
    // Taken from the frame and not from the drawable, since a frame can lag behind a resize: 1200
    // pixels in an 800-point window give 1.5.
    if (frame_.width > 0) frame_pixels_per_point_ = static_cast<float>(frame_.width) / static_cast<float>(width);
    glViewport(0, 0, pixels_width, pixels_height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Until the first frame has been uploaded, the window shows only the black of the clear.
    if (texture_ != 0) {
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        // The source factor is one because upload() has already multiplied the colours by alpha.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glBegin(GL_QUADS);
        // Texture row 0 is the frame's first row and goes to the top, where GL's y is 1, so the
        // picture stands upright.
        glTexCoord2f(0, 0), glVertex2f(-1, 1);
        glTexCoord2f(1, 0), glVertex2f(1, 1);
        glTexCoord2f(1, 1), glVertex2f(1, -1);
        glTexCoord2f(0, 1), glVertex2f(-1, -1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }
    SDL_GL_SwapWindow(window_);
    // Only while the pointer is over this window, as SDL has one cursor for all windows of the
    // process.
    if (SDL_GetMouseFocus() == window_) show_cursor(surface.cursor());
    if (host.repaint_after) host.repaint_after(frame_interval);
}

void CompanionViewport::show(const ViewportHost& host, player::InsertSlot& slot, vst3host::FrameSurface& surface) {
    // Another surface means another editor: the old window is taken down completely, so no size,
    // texture or cursor carries over.
    if (shown_ != &surface) {
        stop_showing();
        shown_ = &surface;
        focus_requested_ = true;
    }
    // Drawn in the main window's frame, under the lock every UI pass of the process holds.
    std::lock_guard ui(ui::process_ui_lock());
    // Computed every frame, so a new request from the plug-in or a move of the main window to
    // another display takes effect at the next one.
    geometry_ = companion_viewport_geometry(surface.requested_view_size(), monitor_of(host.display_index));
    open_or_update(slot.insert->descriptor.name);
    if (window_ == nullptr || context_ == nullptr) return;
    if (!close_noted_) draw_companion_viewport(host, surface);
    if (close_noted_) {
        // The editor is closed first and the window after it; surface belongs to that editor and
        // is not used beyond this call.
        player::close_insert_editor(slot);
        stop_showing();
        // A delay of 0 asks for another frame soon, so the interface can show that the editor is
        // closed.
        if (host.repaint_after) host.repaint_after(std::chrono::milliseconds(0));
    }
}

void show_insert_editor_viewport(CompanionViewport& viewport, const ViewportHost& host, player::InsertSlot& slot) {
    vst3host::FrameSurface* surface = nullptr;
    if (slot.insert && slot.embedded_editor && slot.embedded_editor->is_open())
        surface = slot.embedded_editor->surface();
    if (surface == nullptr) {
        // Runs when the insert or its editor has gone by some other way than this window's close
        // button.
        if (viewport.showing() || viewport.window() != nullptr) viewport.stop_showing();
        return;
    }
    viewport.show(host, slot, *surface);
}

}  // namespace tarvel::shell
