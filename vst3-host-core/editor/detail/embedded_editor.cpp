/*
 * Runs a plug-in's editor view without a native window: the plug-in draws into memory and the
 * application shows the copies. Both sides meet in a shared `FrameSurfaceState`, where the C-style
 * callbacks given to the plug-in store frames and take input, while `EmbeddedEditor` collects the
 * frames and queues the input. A helper thread only asks for repaints; the plug-in's timers fire
 * inside `take_frame`. Opening sets the frame before attaching, and closing stops the waiters, the
 * thread and the timers before it removes the view.
 */
#include "vst3-host-core/editor/embedded_editor.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "sync-core/thread/thread_name.hpp"

namespace tarvel::vst3host {
namespace {

// Upper bound for one `surface_wait`, whatever the plug-in asks for: a request for 5000 ms returns
// after 100 at the latest, apart from scheduling delays.
constexpr std::uint32_t longest_wait_ms = 100;
// How often the timer thread looks again while no timer gives it an interval.
constexpr std::uint32_t idle_timer_wake_ms = 100;

// NaN and infinity become 1, since `std::clamp` would let a NaN through; finite values are
// limited, so 0.1 becomes 0.5.
float clamp_scale(float scale) { return std::isfinite(scale) ? std::clamp(scale, 0.5f, 4.0f) : 1.0f; }

// The difference is taken in 64 bits because the edges come from the plug-in and may be far apart:
// from the lowest to the highest 32-bit value it is 4294967295, cut to 2147483647. Swapped edges
// give 0.
std::uint32_t saturating_extent(std::int32_t low, std::int32_t high) {
    const std::int64_t d = std::int64_t{high} - low;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(d, 0, std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t round_clamped(double value, std::uint32_t low, std::uint32_t high) {
    return static_cast<std::uint32_t>(std::clamp(std::lround(value), long{low}, long{high}));
}

// The interface is optional; a view without it is simply not told the scale.
void set_scale_if_supported(vst3::IPlugView& view, float scale) {
    if (auto scaling = ComPtr<vst3::IPlugViewContentScaleSupport>::query(&view)) {
        scaling->setContentScaleFactor(scale);
    }
}

FrameSurfaceState* state_of(void* context) { return static_cast<FrameSurfaceState*>(context); }

}  // namespace

// Runs on the plug-in's calling thread, the timer thread or the UI's. Nothing may escape:
// `surface_submit_frame` is noexcept, so an exception passing through it would end the program.
void FrameSurfaceState::wake_repaint() const {
    try {
        if (repaint) repaint();
    } catch (...) {
        // A failing waker only costs a late frame.
    }
}

void surface_submit_frame(void* context, const std::uint8_t* pixels, std::uint32_t width,
                          std::uint32_t height) noexcept {
    if (context == nullptr || pixels == nullptr) return;
    if (width == 0 || width > vst3::kFrameSurfaceMaxSide || height == 0 || height > vst3::kFrameSurfaceMaxSide) return;
    FrameSurfaceState& state = *state_of(context);
    // Four bytes per pixel with rows packed tightly; starting with a `size_t` keeps the product
    // out of 32-bit arithmetic. A 980 by 620 frame takes 2'430'400 bytes.
    const std::size_t bytes = std::size_t{4} * width * height;
    {
        std::lock_guard lock(state.frame_mutex);
        try {
            state.pixels.resize(bytes);
        } catch (...) {
            // Out of memory drops this frame only. Size and counter are still the old ones, so
            // `take_frame` sees nothing new.
            return;
        }
        std::copy_n(pixels, bytes, state.pixels.data());
        state.width = width;
        state.height = height;
        ++state.frame_counter;
    }
    // After the lock is released, because the waker may lead straight to `take_frame`, which needs
    // the same mutex.
    state.wake_repaint();
}

std::uint32_t surface_pop_input_events(void* context, vst3::SurfaceInputEvent* out, std::uint32_t max) noexcept {
    if (context == nullptr || out == nullptr || max == 0) return 0;
    FrameSurfaceState& state = *state_of(context);
    std::lock_guard lock(state.input_mutex);
    const std::size_t moved = std::min<std::size_t>(max, state.queue_size);
    for (std::size_t i = 0; i < moved; ++i) {
        // The queue is a ring: with the front in the last slot and two events held, the first
        // comes from that slot and the second from slot 0.
        out[i] = state.queue[(state.queue_front + i) % surface_queue_capacity];
    }
    state.queue_front = (state.queue_front + moved) % surface_queue_capacity;
    state.queue_size -= moved;
    return static_cast<std::uint32_t>(moved);
}

// Returns true when there is a reason to look: queued input, a wake-up, or the close. A time-out
// of 0 only polls.
bool surface_wait(void* context, std::uint32_t timeout_ms) noexcept {
    if (context == nullptr) return false;
    FrameSurfaceState& state = *state_of(context);
    try {
        std::unique_lock lock(state.input_mutex);
        const auto pending = [&] { return state.closed || state.woken || state.queue_size > 0; };
        if (!pending() && timeout_ms > 0) {
            state.input_ready.wait_for(lock, std::chrono::milliseconds(std::min(timeout_ms, longest_wait_ms)), pending);
        }
        const bool result = pending();
        // A wake-up is used up by the wait that reports it, so the result is computed first.
        // `closed` is not reset and queued events count until popped, so those keep later waits
        // from blocking.
        state.woken = false;
        return result;
    } catch (...) {
        return false;
    }
}

void surface_store_cursor(void* context, std::uint32_t code) noexcept {
    if (context == nullptr) return;
    state_of(context)->cursor_code.store(code, std::memory_order_relaxed);
}

std::expected<std::unique_ptr<EmbeddedEditor>, Vst3HostError> open_embedded_editor(HostedInsert insert, float scale,
                                                                                   std::function<void()> repaint) {
    // Must come before `insert` is moved into the editor below.
    auto target = clone_editor_target(insert);
    if (!target) return std::unexpected(host_error::EditorUnavailable{"plugin does not provide an editor view"});
    vst3::IPlugView& view = *target->view;
    if (view.isPlatformTypeSupported(vst3::kPlatformTypeFrameSurface) != vst3::kResultOk) {
        return std::unexpected(
            host_error::EditorUnavailable{"plugin does not support in-app MorvekFrameSurface embedding"});
    }
    const float s = clamp_scale(scale);
    set_scale_if_supported(view, s);

    std::unique_ptr<EmbeddedEditor> editor(new EmbeddedEditor());
    editor->insert_ = std::move(insert);
    editor->state_ = std::make_shared<FrameSurfaceState>();
    FrameSurfaceState& state = *editor->state_;
    state.repaint = std::move(repaint);
    state.scale.store(s, std::memory_order_relaxed);

    vst3::ViewRect rect{0, 0, 980, 620};
    if (view.getSize(&rect) == vst3::kResultOk) {
        const std::uint32_t width = std::clamp<std::uint32_t>(saturating_extent(rect.left, rect.right), 360, 3840);
        const std::uint32_t height = std::clamp<std::uint32_t>(saturating_extent(rect.top, rect.bottom), 240, 2160);
        // The plug-in reports physical pixels and the host lays out in unscaled units: 980 by 620
        // at scale 2 becomes 490 by 310. If `getSize` fails, the state keeps its initial size.
        state.view_size = {round_clamped(width / double{s}, 360, 1400), round_clamped(height / double{s}, 260, 960)};
    }

    // The resize handler holds the state weakly, so the frame does not keep it alive; once it is
    // gone a request is accepted and ignored.
    std::weak_ptr<FrameSurfaceState> weak_state = editor->state_;
    editor->frame_ = HostFrame::create(
        [weak_state](std::uint32_t width, std::uint32_t height) {
            const auto shared = weak_state.lock();
            if (!shared) return true;
            const double s = clamp_scale(shared->scale.load(std::memory_order_relaxed));
            {
                std::lock_guard lock(shared->view_size_mutex);
                // Later requests may grow further than the opening size: 3000 physical pixels at
                // scale 2 give 1500 here, while the opening would cut them to 1400.
                shared->view_size = {round_clamped(width / s, 360, 1600), round_clamped(height / s, 260, 1080)};
            }
            shared->wake_repaint();
            return true;
        },
        HostFrame::DescriptorHandlers::refused);
    // Set before attaching, so that a view which asks for a resize or a timer while it attaches
    // already has a frame.
    view.setFrame(editor->frame_.get());

    // The descriptor carries a raw pointer to the state as the callbacks' context; this second
    // owner keeps it valid for as long as the descriptor exists.
    editor->descriptor_state_ = editor->state_;
    editor->descriptor_ = std::make_unique<vst3::FrameSurfaceDescriptor>(vst3::FrameSurfaceDescriptor{
        vst3::kFrameSurfaceVersion, sizeof(vst3::FrameSurfaceDescriptor), editor->descriptor_state_.get(),
        surface_submit_frame, surface_pop_input_events, surface_wait, surface_store_cursor});
    const vst3::tresult attached = view.attached(editor->descriptor_.get(), vst3::kPlatformTypeFrameSurface);
    if (attached != vst3::kResultOk) {
        // The editor is not marked open yet, so the steps that `close` would do for the frame are
        // done here.
        editor->frame_->close();
        view.setFrame(nullptr);
        editor->frame_->release_timer_handlers();
        return std::unexpected(host_error::AbiCall{"IPlugView::attached(embedded)", attached});
    }
    editor->view_ = std::move(target);
    // Set only once the view is stored, since this flag lets the other methods and `close` do
    // their work.
    editor->open_.store(true, std::memory_order_release);
    try {
        // Started last, when everything the thread reads is in place. The raw pointer holds
        // because `close` joins the thread before the editor goes away.
        editor->timer_thread_ = std::jthread([raw = editor.get()] { raw->run_timer_thread(); });
    } catch (const std::system_error&) {
        // Without the thread, timers fire only when the UI repaints for other reasons.
    }
    return editor;
}

EmbeddedEditor::~EmbeddedEditor() {
    close();
    // The plug-in stopped calling the callbacks when `removed` returned.
    descriptor_.reset();
    descriptor_state_.reset();
}

void EmbeddedEditor::run_timer_thread() {
    sync::set_current_thread_name("vst3-embedded-timer");
    std::unique_lock lock(stop_mutex_);
    while (!stop_) {
        // Asked anew each round, so timers added or removed by the plug-in change the pace from
        // the next round on.
        const auto interval = frame_->next_timer_interval();
        stop_signal_.wait_for(lock, std::chrono::milliseconds(interval.value_or(idle_timer_wake_ms)),
                              [&] { return stop_; });
        if (stop_) return;
        if (!frame_->has_timers()) continue;
        // The repaint callback is foreign code of unknown length; with the mutex held, `close`
        // could not even set `stop_` until it returned.
        lock.unlock();
        state_->wake_repaint();
        lock.lock();
    }
}

void EmbeddedEditor::wake_surface() {
    {
        // The flag changes under the mutex the waiter checks it with; otherwise a wake-up could
        // fall between that check and the sleep and be lost.
        std::lock_guard lock(state_->input_mutex);
        state_->woken = true;
    }
    state_->input_ready.notify_one();
}

void EmbeddedEditor::request_timer_repaint() {
    if (frame_->has_timers()) state_->wake_repaint();
}

void EmbeddedEditor::set_view_size(std::uint32_t width, std::uint32_t height, float scale) {
    if (!is_open()) return;
    const float s = clamp_scale(scale);
    state_->scale.store(s, std::memory_order_relaxed);
    // The minimum applies before scaling and both limits again after it: a width of 980 at scale
    // 1.5 gives 1470, while 100 at scale 0.5 is raised to 320, becomes 160 and ends at 320.
    const double physical_width = std::round(std::max<std::uint32_t>(width, 320) * double{s});
    const double physical_height = std::round(std::max<std::uint32_t>(height, 220) * double{s});
    {
        std::lock_guard lock(view_mutex_);
        // `close` may have taken the view since the check above; holding the mutex keeps it in
        // place for these calls.
        if (view_) {
            vst3::IPlugView& view = *view_->view;
            set_scale_if_supported(view, s);
            vst3::ViewRect rect{0, 0, static_cast<std::int32_t>(std::clamp(physical_width, 320.0, 3840.0)),
                                static_cast<std::int32_t>(std::clamp(physical_height, 220.0, 2160.0))};
            // The plug-in may adjust the rectangle here, and `onSize` then gets the adjusted one.
            view.checkSizeConstraint(&rect);
            view.onSize(&rect);
        }
    }
    wake_surface();
    request_timer_repaint();
}

void EmbeddedEditor::set_view_focus(bool focused) {
    if (!is_open()) return;
    {
        std::lock_guard lock(view_mutex_);
        if (view_) view_->view->onFocus(focused ? 1 : 0);
    }
    wake_surface();
    request_timer_repaint();
}

void EmbeddedEditor::push_input(const EmbeddedInputEvent& event) {
    if (!is_open()) return;
    // Converted before locking, which keeps the time under the input mutex short.
    const vst3::SurfaceInputEvent record = to_surface_input_event(event);
    {
        std::lock_guard lock(state_->input_mutex);
        FrameSurfaceState& s = *state_;
        const auto at = [&](std::size_t i) -> vst3::SurfaceInputEvent& {
            return s.queue[(s.queue_front + i) % surface_queue_capacity];
        };
        // Only the newest position of a run of moves matters to the plug-in.
        if (record.kind == vst3::surface_event::kPointerMoved && s.queue_size > 0 &&
            at(s.queue_size - 1).kind == vst3::surface_event::kPointerMoved) {
            at(s.queue_size - 1) = record;
        } else {
            // A full ring gives up its oldest event. With capacity C and the front at 0, the front
            // moves to 1 and the size to C - 1, so the new event lands in slot (1 + C - 1) % C =
            // 0, the one just freed.
            if (s.queue_size == surface_queue_capacity) {
                s.queue_front = (s.queue_front + 1) % surface_queue_capacity;
                --s.queue_size;
            }
            at(s.queue_size) = record;
            ++s.queue_size;
        }
        s.woken = true;
    }
    state_->input_ready.notify_one();
    request_timer_repaint();
}

// `last_counter` is the caller's memory of the frame it has: holding 7, it gets false until a
// submit makes the counter 8. Closing stops the timers but not the reading, so the last frame can
// still be fetched.
bool EmbeddedEditor::take_frame(std::uint64_t& last_counter, EmbeddedFrame& into) {
    if (is_open()) {
        // Never waits: if another round or `close` holds the mutex, this call skips the timers.
        // The flag is checked again under the lock because a close may have completed in between.
        // Timers run before the frame mutex is taken, since a timer may submit a frame, which
        // locks it.
        std::unique_lock fire(fire_mutex_, std::try_to_lock);
        if (fire.owns_lock() && is_open()) frame_->fire_timers();
    }
    std::lock_guard lock(state_->frame_mutex);
    const FrameSurfaceState& s = *state_;
    if (s.frame_counter == last_counter || s.width == 0 || s.height == 0 || s.pixels.empty()) return false;
    last_counter = s.frame_counter;
    into.width = s.width;
    into.height = s.height;
    into.pixels.assign(s.pixels.begin(), s.pixels.end());
    return true;
}

vst3::SurfaceCursor EmbeddedEditor::cursor() const {
    return vst3::surface_cursor_from_code(state_->cursor_code.load(std::memory_order_relaxed));
}

ViewSize EmbeddedEditor::requested_view_size() const {
    std::lock_guard lock(state_->view_size_mutex);
    return state_->view_size;
}

void EmbeddedEditor::close() {
    // Only the first call gets past this, so an explicit close followed by the destructor tears
    // down once.
    if (!open_.exchange(false, std::memory_order_acq_rel)) return;
    {
        // A plug-in thread blocked in `surface_wait` has to return at once, as `removed` may wait
        // for that thread.
        std::lock_guard lock(state_->input_mutex);
        state_->woken = true;
        state_->closed = true;
    }
    state_->input_ready.notify_all();
    frame_->close();
    {
        std::lock_guard lock(stop_mutex_);
        stop_ = true;
    }
    stop_signal_.notify_all();
    // Joined before the view is taken down, so no timer wake-up comes from that thread afterwards.
    if (timer_thread_.joinable()) timer_thread_.join();
    // Held to the end: a timer round that started before the close finishes first, and none starts
    // after `removed`.
    std::lock_guard fire(fire_mutex_);
    std::optional<EditorViewHolder> view;
    {
        std::lock_guard lock(view_mutex_);
        // Moved out under the mutex, which waits for a running resize or focus call and leaves
        // later ones an empty view. `removed` then runs without `view_mutex_` held.
        view = std::exchange(view_, std::nullopt);
    }
    if (view) {
        // The view is detached while its frame still exists, then loses the frame, then is
        // released.
        view->view->removed();
        view->view->setFrame(nullptr);
        view.reset();
    }
    frame_->release_timer_handlers();
}

}  // namespace tarvel::vst3host
