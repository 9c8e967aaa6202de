/*
 * Answers SDL's question of what lies under a point of the borderless window, so that the system
 * itself moves and resizes it. The UI side gathers the areas of a frame with window_hit_areas and
 * stores them with update_window_hit_areas; SDL's callback reads them through window_hit_test.
 * Both sides share one process-wide state behind a mutex, and until install_window_hit_test has
 * recorded a window, a real window gets the normal answer.
 */
#include "olvan-kit/chrome/detail/native_drag.hpp"

#include <SDL.h>

#include <mutex>

#include "olvan-kit/memory/kit_memory.hpp"

namespace tarvel::olvan {
namespace {

struct HitTestState {
    // Guards both fields below; every access in this code takes it first.
    std::mutex mutex;
    SDL_Window* window = nullptr;
    WindowHitAreas areas;
};

HitTestState& state() {
    static HitTestState s;
    return s;
}

// Borders count as inside, and a NaN coordinate is never inside.
bool inside(ui::Rect r, ui::Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

SDL_HitTestResult sdl_result(const WindowHitResult& r) {
    if (r.hit == WindowHit::caption) return SDL_HITTEST_DRAGGABLE;
    if (r.hit == WindowHit::normal) return SDL_HITTEST_NORMAL;
    switch (r.edge) {
        case ResizeEdge::top:
            return SDL_HITTEST_RESIZE_TOP;
        case ResizeEdge::bottom:
            return SDL_HITTEST_RESIZE_BOTTOM;
        case ResizeEdge::right:
            return SDL_HITTEST_RESIZE_RIGHT;
        case ResizeEdge::left:
            return SDL_HITTEST_RESIZE_LEFT;
        case ResizeEdge::top_right:
            return SDL_HITTEST_RESIZE_TOPRIGHT;
        case ResizeEdge::bottom_right:
            return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        case ResizeEdge::top_left:
            return SDL_HITTEST_RESIZE_TOPLEFT;
        case ResizeEdge::bottom_left:
            return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    }
    // Reached only if the edge matches none of the cases above.
    return SDL_HITTEST_NORMAL;
}

// The user pointer stays unused, because the state is found through state().
SDL_HitTestResult SDLCALL hit_test_callback(SDL_Window* window, const SDL_Point* point, void*) {
    return static_cast<SDL_HitTestResult>(
        window_hit_test(window, {static_cast<float>(point->x), static_cast<float>(point->y)}));
}

}  // namespace

// The order decides where areas overlap: buttons win over resize zones, or a corner button could
// not be clicked, and zones win over the caption, or the top edge would only drag. Maximized and
// fullscreen windows have no zones.
WindowHitResult window_hit_at(const WindowHitAreas& areas, ui::Vec2 point) {
    if (areas.buttons && inside(*areas.buttons, point)) return {};
    if (!areas.maximized && !areas.fullscreen) {
        if (auto zone = resize_zone_at(areas.content, point)) return {WindowHit::resize, *zone};
    }
    if (areas.caption && inside(*areas.caption, point)) return {WindowHit::caption};
    return {};
}

WindowHitAreas window_hit_areas(const ui::Context& context, std::optional<ui::Rect> caption) {
    const ui::WindowState& w = context.interaction().window_state();
    return {w.content, caption, current_window_controls_rect(context), w.maximized, w.fullscreen};
}

bool install_window_hit_test(SDL_Window* window) {
    std::lock_guard lock(state().mutex);
    state().window = window;
    // SDL returns 0 on success, so false means the hit test was not installed.
    return SDL_SetWindowHitTest(window, hit_test_callback, nullptr) == 0;
}

void update_window_hit_areas(const WindowHitAreas& areas) {
    std::lock_guard lock(state().mutex);
    state().areas = areas;
}

int window_hit_test(SDL_Window* window, ui::Vec2 point) {
    std::lock_guard lock(state().mutex);
    if (window != state().window) return SDL_HITTEST_NORMAL;  // never another window of the process
    return sdl_result(window_hit_at(state().areas, point));
}

bool begin_native_window_drag(std::uint32_t) {
    SDL_Window* ours;
    {
        // Copies the pointer under the lock and releases it before SDL is called.
        std::lock_guard lock(state().mutex);
        ours = state().window;
    }
    // Another program's window, or a plug-in editor window of this process, is left alone.
    SDL_Window* front = SDL_GetKeyboardFocus();
    // The null check matters: with no window installed and no focus, two null pointers would
    // compare equal.
    return ours && front == ours;
}

}  // namespace tarvel::olvan
