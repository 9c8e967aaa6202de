#include "tarvel/window/native/native_window.hpp"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "tarvel/window/client/hit_layout.hpp"
#include "tarvel/window/client/memory_store.hpp"
#include "tarvel/window/native/detail/gl_renderer.hpp"
#include "tarvel/window/native/detail/sub_buffer_presenter.hpp"
#include "ui-toolkit/frame.hpp"
#include "ui-toolkit/sdl_input.hpp"
#include "ui-toolkit/ui_lock.hpp"

namespace tarvel::window {
namespace {

// A pass that asks to be redone is run again at once, up to this many passes a frame.
constexpr int max_passes_per_frame = 3;
// Larger icons are not decoded: the window system scales what it gets anyway.
constexpr png_uint_32 largest_icon_side = 1024;

struct Icon {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// Straight RGBA for SDL; nothing for an empty, broken or oversized image.
std::optional<Icon> decode_icon(std::span<const std::uint8_t> png) {
    if (png.empty()) return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    if (image.width == 0 || image.height == 0 || image.width > largest_icon_side || image.height > largest_icon_side) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    Icon icon{static_cast<int>(image.width), static_cast<int>(image.height),
              std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return icon;
}

void set_window_icon(SDL_Window* window, std::span<const std::uint8_t> png) {
    std::optional<Icon> icon = decode_icon(png);
    if (!icon) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->rgba.data(), icon->width, icon->height, 32,
                                                              icon->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

std::string sdl_error() { return SDL_GetError(); }

// What the hit-test callback reads; SDL calls it from the event pump on this thread, but the lock
// keeps that true whatever the video driver does.
struct HitTestState {
    std::mutex mutex;
    HitLayout layout;
};

SDL_HitTestResult SDLCALL answer_hit_test(SDL_Window*, const SDL_Point* point, void* data) {
    auto& state = *static_cast<HitTestState*>(data);
    std::lock_guard lock(state.mutex);
    return static_cast<SDL_HitTestResult>(
        hit_code_at(state.layout, {static_cast<float>(point->x), static_cast<float>(point->y)}));
}

// A title-bar drag: the point of the window where the button went down stays under the pointer.
struct WindowDrag {
    int grab_x = 0, grab_y = 0;
};

// One run of the window: everything that lives from SDL_Init to SDL_Quit, torn down in reverse.
class NativeWindow final : public FrameProbe {
public:
    ~NativeWindow() override { close(); }

    std::expected<void, std::string> open(const WindowOptions& options, std::span<const std::uint8_t> icon_png) {
        options_ = options;
        start_ = SDL_GetPerformanceCounter();
        start_seconds_ = static_cast<double>(SDL_GetTicks64()) / 1000.0;
        SDL_SetHint(SDL_HINT_APP_NAME, options.app_id.c_str());
        // SDL's X11 driver takes the window's class from here only (else the program's file name).
        ::setenv("SDL_VIDEO_X11_WMCLASS", options.app_id.c_str(), 0);
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // A desktop window or none: without a display the program reports it instead of taking the
        // console's screen (SDL_VIDEODRIVER still overrides this).
        SDL_SetHint(SDL_HINT_VIDEODRIVER, std::getenv("WAYLAND_DISPLAY") != nullptr ? "x11,wayland" : "x11");
        // The window manager's close comes as the window's close event alone, which the client may
        // decline; SDL_QUIT then means only the end of the process (a signal).
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::unexpected(sdl_error());
        sdl_started_ = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow(
            options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
            static_cast<int>(options.inner_size.x), static_cast<int>(options.inner_size.y),
            SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window_ == nullptr) return std::unexpected(sdl_error());
        SDL_SetWindowMinimumSize(window_, static_cast<int>(options.min_inner_size.x),
                                 static_cast<int>(options.min_inner_size.y));
        set_window_icon(window_, icon_png);
        gl_ = SDL_GL_CreateContext(window_);
        if (gl_ == nullptr) return std::unexpected(sdl_error());
        SDL_GL_MakeCurrent(window_, gl_);
        SDL_GL_SetSwapInterval(1);
        presenter_ = std::make_unique<SubBufferPresenter>();

        wake_event_ = SDL_RegisterEvents(1);
        if (wake_event_ == static_cast<Uint32>(-1)) return std::unexpected(sdl_error());
        // The hit test is best effort: a driver that cannot hit-test leaves a window that only the
        // window manager's keys move.
        SDL_SetWindowHitTest(window_, answer_hit_test, &hit_state_);

        context_ = std::make_unique<ui::Context>();
        driver_ = std::make_unique<ui::FrameDriver>(*context_);
        // Before the client is built, so its set-up finds the saved language.
        if (options.persist_memory) load_memory();
        {
            ui::UiPass pass(*context_);
            ImGui_ImplSDL2_InitForOpenGL(window_, gl_);  // clipboard and the back end's bookkeeping
            platform_ready_ = true;
            renderer_ = std::make_unique<GlRenderer>();
            renderer_->keep_frame_in_drawable(presenter_->available());
        }
        // Only the first request of a burst goes into SDL's queue; the loop takes it back out.
        context_->set_repaint_waker([this] {
            if (wake_pending_.exchange(true)) return;
            SDL_Event e{};
            e.type = wake_event_;
            SDL_PushEvent(&e);
        });
        return {};
    }

    std::expected<void, std::string> create_client(const ClientCreator& creator) {
        auto client = creator(*context_);
        if (!client) return std::unexpected(client.error());
        client_ = std::move(*client);
        return {};
    }

    void run(const FrameScript& script) {
        script_ = script;
        double next_save = now() + client_->autosave_seconds();
        bool frame_due = true;
        bool button_changed = false;
        // When a repaint asked for later is due; never, while none is.
        double delayed = std::numeric_limits<double>::infinity();
        while (!quit_) {
            // A due frame waits for the display's next refresh; meanwhile events keep coming in.
            const double frame_slot = last_frame_start_ + frame_period();
            double until = next_save;
            if (frame_due) until = frame_slot;
            until = std::min(until, delayed);
            if (look_at_) until = std::min(until, *look_at_);
            const int timeout = static_cast<int>(std::clamp(std::ceil((until - now()) * 1000.0), 0.0, double(INT_MAX)));
            SDL_Event event;
            // A frame takes the events up to the next button change: a press, the moves after it and
            // its release each get a frame, however late the frames come, so a drag is never lost.
            // Events after a button change wait in SDL's queue until its frame has run, which is at
            // most a frame period away: only a change that asked for a frame holds them.
            const auto take = [&](const SDL_Event& e) {
                const bool wants_frame = handle(e);
                frame_due |= wants_frame;
                button_changed = wants_frame && (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP);
            };
            bool got = false;
            if (!(button_changed && frame_due)) {
                button_changed = false;
                got = timeout == 0 ? SDL_PollEvent(&event) != 0 : SDL_WaitEventTimeout(&event, timeout) != 0;
            } else if (timeout > 0) {
                SDL_Delay(static_cast<Uint32>(timeout));
            }
            if (got) {
                take(event);
                while (!button_changed && !quit_ && SDL_PollEvent(&event)) take(event);
            }
            if (quit_) break;
            if (std::optional<double> delay = context_->repaint_delay()) {
                if (*delay <= 0.0) frame_due = true;
                else delayed = std::min(delayed, now() + *delay);
            }
            if (now() >= delayed) {
                frame_due = true;
                delayed = std::numeric_limits<double>::infinity();
            }
            if (options_.persist_memory && now() >= next_save) {
                save_memory();
                next_save = now() + client_->autosave_seconds();
            }
            if (look_at_ && now() >= *look_at_ && !(frame_due && now() >= frame_slot)) {
                look_at_.reset();
                if (script_ && !script_(*this)) quit_ = true;
            }
            if (!frame_due || now() < frame_slot) continue;
            frame_due = false;
            button_changed = false;
            last_frame_start_ = now();
            run_frame();
        }
        if (options_.persist_memory) save_memory();
    }

    // Tears everything down in reverse order of creation; nothing may wake the window afterwards.
    void close() {
        if (context_) context_->set_repaint_waker({});
        client_.reset();
        if (context_) {
            ui::UiPass pass(*context_);
            renderer_.reset();
            if (platform_ready_) ImGui_ImplSDL2_Shutdown();
            platform_ready_ = false;
        }
        driver_.reset();
        context_.reset();
        if (gl_ != nullptr) SDL_GL_DeleteContext(gl_);
        gl_ = nullptr;
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (sdl_started_) ui::release_sdl_cursors();
        if (sdl_started_) SDL_Quit();
        sdl_started_ = false;
    }

    // --- FrameProbe ---
    std::uint64_t frames() const override { return frames_; }
    double seconds_since_start() const override { return last_swap_; }
    ui::Image read_pixels() override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        ui::UiPass pass(*context_);
        (void)renderer_->render(*context_, last_draw_, w, h, clear_);
        return renderer_->read_back(w, h);
    }
    ui::Image read_whole_redraw() override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        ui::UiPass pass(*context_);
        return renderer_->render_whole(*context_, last_draw_, w, h, clear_);
    }
    std::uint32_t sdl_window_id() const override { return SDL_GetWindowID(window_); }
    ui::Context& context() override { return *context_; }
    void look_again_in(double seconds) override { look_at_ = now() + std::max(0.0, seconds); }

private:
    // Seconds between two refreshes of the window's display; 60 Hz where the display does not say.
    double frame_period() const {
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
            return 1.0 / mode.refresh_rate;
        }
        return 1.0 / 60.0;
    }

    double now() const {
        return static_cast<double>(SDL_GetPerformanceCounter() - start_) /
               static_cast<double>(SDL_GetPerformanceFrequency());
    }

    // True when the event asks for a frame.
    bool handle(const SDL_Event& event) {
        if (event.type == SDL_QUIT) {
            quit_ = true;
            return false;
        }
        if (event.type == wake_event_) {
            wake_pending_ = false;
            return false;  // the repaint delay decides
        }
        if (drag_ && (event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONUP)) follow_drag();
        // Another window's input, focus and close are its owner's: the main UI's pointer, buttons and
        // keyboard focus stay as they were, and only the main window's close ends the run.
        if (is_for_other_window(event)) return client_->handle_other_window_event(event);
        if (event.type == SDL_WINDOWEVENT) {
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    quit_ = client_->close_requested();
                    return false;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    window_state_.active = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    window_state_.active = false;
                    break;
                // The window system may have lost what the window showed: the next frame shows all.
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    show_whole_ = true;
                    break;
                default:
                    break;
            }
            // The window manager's own state, whichever event told of it.
            window_state_.maximized = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
        }
        std::optional<ui::InputEvent> input = ui::input_event_from_sdl(event);
        if (!input) return event.type == SDL_WINDOWEVENT;
        if (input->kind == ui::InputEvent::Kind::pointer_moved || input->kind == ui::InputEvent::Kind::pointer_button) {
            pointer_ = input->pos;
        }
        if (input->kind == ui::InputEvent::Kind::pointer_left) pointer_ = {-1.0f, -1.0f};
        latest_event_ticks_ = std::max<Uint64>(latest_event_ticks_, event.common.timestamp);
        if (input->kind == ui::InputEvent::Kind::pointer_button && input->button == ui::PointerButton::primary) {
            primary_down_ = input->pressed;
        }
        events_.push_back(std::move(*input));
        return true;
    }

    // An event naming a window that is not ours. An id of 0 (SDL knew of no window) stays ours, as
    // do events for no window at all.
    bool is_for_other_window(const SDL_Event& event) const {
        const std::optional<std::uint32_t> id = ui::sdl_event_window_id(event);
        return id && *id != 0 && *id != SDL_GetWindowID(window_);
    }

    void start_drag(ui::Vec2 grab) {
        drag_ = WindowDrag{static_cast<int>(std::lround(grab.x)), static_cast<int>(std::lround(grab.y))};
        follow_drag();
    }

    // Moves the window with the pointer; the drag ends when the button is up.
    void follow_drag() {
        int x = 0, y = 0;
        const Uint32 buttons = SDL_GetGlobalMouseState(&x, &y);
        SDL_SetWindowPosition(window_, x - drag_->grab_x, y - drag_->grab_y);
        if ((buttons & SDL_BUTTON_LMASK) == 0) drag_.reset();
    }

    void carry_out(ui::WindowCommand command) {
        switch (command) {
            case ui::WindowCommand::minimize:
                SDL_MinimizeWindow(window_);
                break;
            case ui::WindowCommand::maximize:
                SDL_MaximizeWindow(window_);
                break;
            case ui::WindowCommand::restore:
                SDL_RestoreWindow(window_);
                break;
            case ui::WindowCommand::close:
                quit_ = true;
                break;
        }
    }

    void run_frame() {
        int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
        SDL_GetWindowSize(window_, &points_w, &points_h);
        SDL_GL_GetDrawableSize(window_, &pixels_w, &pixels_h);
        ui::FrameInput input;
        input.display_size = {static_cast<float>(points_w), static_cast<float>(points_h)};
        input.pixels_per_point = points_w > 0 ? static_cast<float>(pixels_w) / static_cast<float>(points_w) : 1.0f;
        // The input's own time when there is input: a double click is measured between the presses,
        // not between the frames that happened to take them.
        const double event_time = static_cast<double>(latest_event_ticks_) / 1000.0 - start_seconds_;
        input.time = std::max(last_input_time_, events_.empty() ? now() : std::min(event_time, now()));
        last_input_time_ = input.time;
        input.pointer = pointer_;
        input.primary_down = primary_down_;
        input.window = window_state_;
        input.window.content = {{0, 0}, input.display_size};

        client_->logic(*context_);
        std::vector<ui::InputEvent> events = std::exchange(events_, {});
        for (int pass = 0; pass < max_passes_per_frame; ++pass) {
            // A redone pass sees the same pointer but no new events: they were taken by the first.
            input.events = pass == 0 ? std::move(events) : std::vector<ui::InputEvent>{};
            last_draw_ = driver_->run(input, [&](ui::Region& root) { client_->draw(root); });
            std::vector<ui::WindowCommand> commands = context_->interaction().window_commands();
            for (ui::WindowCommand command : commands) carry_out(command);
            if (!context_->interaction().will_discard()) break;
        }
        {
            std::lock_guard lock(hit_state_.mutex);
            hit_state_.layout = published_hit_layout(*context_);
        }
        if (std::optional<ui::Vec2> grab = take_window_drag_request(*context_); grab && !window_state_.maximized) {
            start_drag(*grab);
        }
        // SDL has one cursor for all the program's windows: over another window its owner sets it.
        if (SDL_Window* under = SDL_GetMouseFocus(); under == nullptr || under == window_) {
            ui::apply_sdl_cursor(context_->interaction().cursor());
        }
        const ClearColour c = client_->clear_colour();
        clear_[0] = c.r;
        clear_[1] = c.g;
        clear_[2] = c.b;
        clear_[3] = c.a;
        std::vector<PixelRect> changed;
        {
            ui::UiPass pass(*context_);
            changed = renderer_->render(*context_, last_draw_, pixels_w, pixels_h, clear_);
        }
        present(changed, pixels_w, pixels_h);
        ++frames_;
        last_swap_ = now();
        if (script_ && !script_(*this)) quit_ = true;
    }

    // Shows the frame drawn at the size given. A new size is shown by a swap, which is what makes
    // GL take the window's new size; the GL may have drawn that frame at the old one, so the next
    // frame is shown whole.
    void present(const std::vector<PixelRect>& changed, int pixels_w, int pixels_h) {
        int now_w = 0, now_h = 0;
        SDL_GL_GetDrawableSize(window_, &now_w, &now_h);
        const bool new_size =
            now_w != pixels_w || now_h != pixels_h || pixels_w != presented_size_[0] || pixels_h != presented_size_[1];
        if (!presenter_->available() || new_size) {
            SDL_GL_SwapWindow(window_);
            ui::UiPass pass(*context_);
            renderer_->drawable_lost();
            presented_size_[0] = pixels_w;
            presented_size_[1] = pixels_h;
            show_whole_ = true;
            return;
        }
        if (std::exchange(show_whole_, false)) presenter_->present({{0, 0, pixels_w, pixels_h}}, pixels_h);
        else presenter_->present(changed, pixels_h);
    }

    void load_memory() {
        memory_folder_ = memory_folder(options_.app_id, process_environment);
        if (!memory_folder_) return;
        SavedMemory saved = read_saved_memory(*memory_folder_);
        ui::UiPass pass(*context_);
        if (!saved.toolkit_settings.empty()) {
            ImGui::LoadIniSettingsFromMemory(saved.toolkit_settings.data(), saved.toolkit_settings.size());
        }
        context_->memory().load(saved.kit_memory);
    }

    // Failures are not the user's concern: the next save tries again.
    void save_memory() {
        if (!memory_folder_) return;
        SavedMemory memory;
        {
            ui::UiPass pass(*context_);
            std::size_t size = 0;
            const char* ini = ImGui::SaveIniSettingsToMemory(&size);
            memory.toolkit_settings.assign(ini, size);
            ImGui::GetIO().WantSaveIniSettings = false;
        }
        memory.kit_memory = context_->memory().serialize();
        (void)write_saved_memory(*memory_folder_, memory);
    }

    WindowOptions options_;
    Uint64 start_ = 0;
    double start_seconds_ = 0.0;  // SDL's tick clock at the start, which event timestamps count on
    Uint64 latest_event_ticks_ = 0;
    double last_input_time_ = 0.0;
    bool sdl_started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    bool platform_ready_ = false;
    HitTestState hit_state_;
    Uint32 wake_event_ = 0;
    std::optional<WindowDrag> drag_;
    std::atomic<bool> wake_pending_{false};
    std::unique_ptr<ui::Context> context_;
    std::unique_ptr<ui::FrameDriver> driver_;
    std::unique_ptr<GlRenderer> renderer_;
    std::unique_ptr<SubBufferPresenter> presenter_;
    bool show_whole_ = false;  // the window system may not hold the last frame shown
    int presented_size_[2] = {0, 0};
    std::unique_ptr<WindowClient> client_;
    std::optional<std::filesystem::path> memory_folder_;
    FrameScript script_;
    std::vector<ui::InputEvent> events_;
    ui::Vec2 pointer_{-1.0f, -1.0f};
    bool primary_down_ = false;
    ui::WindowState window_state_{};
    ImDrawData* last_draw_ = nullptr;
    float clear_[4] = {0, 0, 0, 1};
    std::uint64_t frames_ = 0;
    double last_swap_ = 0.0;
    double last_frame_start_ = -1.0;
    std::optional<double> look_at_;
    bool quit_ = false;
};

}  // namespace

std::expected<void, std::string> run_native_window(const WindowOptions& options, std::span<const std::uint8_t> icon_png,
                                                   ClientCreator creator, FrameScript script) {
    NativeWindow window;
    if (auto opened = window.open(options, icon_png); !opened) return opened;
    if (auto created = window.create_client(creator); !created) return created;
    window.run(script);
    return {};
}

WindowRunner native_window_runner() {
    return [](const WindowOptions& options, std::span<const std::uint8_t> icon_png, ClientCreator creator) {
        return run_native_window(options, icon_png, std::move(creator));
    };
}

}  // namespace tarvel::window
