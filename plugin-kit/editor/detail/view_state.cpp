/*
 * Manages what a view holds while it is open: the host's frame, the attachment and the timer
 * registered with the host's run loop. Each has its own lock, and the functions take an item out
 * under its lock and unregister or close it after the lock is released. update_host_timer picks
 * the timer handler for the current mode, and detach_view takes everything down except the frame,
 * timer first. A poisoned lock is mostly treated as if nothing were there.
 */
#include "plugin-kit/editor/detail/view_state.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "plugin-kit/editor/child_window.hpp"
#include "plugin-kit/editor/detail/editor_timers.hpp"

namespace tarvel::vst {

namespace {
// Both timers tick at 60 Hz; the window's frame tick asks for the period its child window was armed
// with (16 ms as well).
constexpr std::uint64_t host_timer_period_ms = 16;
}  // namespace

// The timer goes first, so the host is no longer asked to tick when the attachment closes.
ViewState::~ViewState() {
    unregister_host_timer(*this);
    if (attachment) close_attachment(*attachment);
}

bool is_view_attached(ViewState& view) {
    auto guard = view.attachment_lock.lock();
    return !guard.poisoned() && view.attachment != nullptr;
}

vst3host::ComPtr<vst3::IPlugFrame> view_frame(ViewState& view) {
    auto guard = view.frame_lock.lock();
    if (guard.poisoned()) return {};
    return view.frame;
}

bool set_view_frame(ViewState& view, vst3host::ComPtr<vst3::IPlugFrame> frame) {
    // Declared before the guard and so destroyed after it: the old frame is released once the lock
    // is free, because a release can run host code.
    vst3host::ComPtr<vst3::IPlugFrame> previous;
    auto guard = view.frame_lock.lock();
    if (guard.poisoned()) return false;
    previous = std::exchange(view.frame, std::move(frame));
    return true;
}

void release_view_frame(ViewState& view) {
    vst3host::ComPtr<vst3::IPlugFrame> taken;
    auto guard = view.frame_lock.lock();
    // The poison state is not checked here, so the reference is given up in any case.
    taken = std::move(view.frame);
}

std::optional<HostTimer> register_host_timer(vst3::IPlugFrame& frame, vst3host::ComPtr<vst3::ITimerHandler> handler,
                                             std::uint64_t period_ms) {
    auto run_loop = vst3host::ComPtr<vst3::IRunLoop>::query(&frame);
    if (!run_loop || !handler) return std::nullopt;
    if (run_loop->registerTimer(handler.get(), period_ms) != vst3::kResultOk) return std::nullopt;
    // Keeps the run loop and the handler together, since unregistering needs the same pair again.
    return HostTimer{std::move(run_loop), std::move(handler)};
}

namespace {

void unregister(std::optional<HostTimer>& timer) {
    if (!timer) return;
    timer->run_loop->unregisterTimer(timer->handler.get());
    timer->run_loop.reset();
    timer->handler.reset();
    timer.reset();
}

std::optional<HostTimer> take_timer(ViewState& view) {
    auto guard = view.timer_lock.lock();
    if (guard.poisoned()) return std::nullopt;
    // Emptying the slot under the lock means that, of two callers, just one gets the timer and
    // unregisters it.
    return std::exchange(view.timer, std::nullopt);
}

}  // namespace

void store_host_timer(ViewState& view, HostTimer timer) {
    std::optional<HostTimer> previous;
    {
        auto guard = view.timer_lock.lock();
        if (guard.poisoned()) {
            // The host has already registered this timer, so dropping it without unregistering
            // would leave it ticking with no one able to stop it.
            std::optional<HostTimer> refused{std::move(timer)};
            unregister(refused);
            return;
        }
        previous = std::exchange(view.timer, std::move(timer));
    }
    unregister(previous);
}

void unregister_host_timer(ViewState& view) {
    std::optional<HostTimer> taken = take_timer(view);
    unregister(taken);
}

void detach_view(ViewState& view) {
    unregister_host_timer(view);
    std::unique_ptr<ViewAttachment> taken;
    {
        auto guard = view.attachment_lock.lock();
        if (!guard.poisoned()) taken = std::move(view.attachment);
    }
    // Closing happens outside the lock, so is_view_attached and others that need the lock do not
    // wait for it.
    if (taken) close_attachment(*taken);
}

void update_host_timer(ViewState& view, const std::shared_ptr<HostBridge>& bridge, bool surface_mode) {
    std::shared_ptr<ChildTimerSlot> tick;
    if (!surface_mode) {
        auto guard = view.attachment_lock.lock();
        if (!guard.poisoned() && view.attachment) tick = view.attachment->frame_tick();
    }
    const auto frame = view_frame(view);
    // Without a frame there is no run loop to ask, and outside surface mode there must also be a
    // tick to drive; otherwise an earlier timer is removed.
    if (!frame || (!surface_mode && !tick)) {
        unregister_host_timer(view);
        return;
    }
    auto handler = surface_mode ? new_editor_timer(bridge) : new_frame_timer(tick);
    // A period of 0 from the tick is raised to 1 ms before it reaches the host.
    const std::uint64_t period = surface_mode ? host_timer_period_ms : std::max<std::uint64_t>(tick->period_ms(), 1);
    if (auto timer = register_host_timer(*frame, std::move(handler), period)) {
        // The new timer is registered before the old one is unregistered inside store_host_timer.
        store_host_timer(view, std::move(*timer));
    } else {
        // If the host refuses the new timer, the old one goes too, as it may serve an earlier
        // attachment.
        unregister_host_timer(view);
    }
}

// Unusable changes are dropped without a report to the caller. For scale the test is just that it
// is finite, so 9.0 is still passed on.
void post_view_change(ViewAttachment& attachment, const ViewChange& change) {
    if (change.kind == ViewChange::Kind::resize &&
        (change.width < 1 || change.height < 1 || !frame_size_in_range(change.width, change.height))) {
        return;
    }
    if (change.kind == ViewChange::Kind::scale && !std::isfinite(change.scale)) return;
    attachment.post_change(change);
}

void close_attachment(ViewAttachment& attachment) { attachment.close(); }

}  // namespace tarvel::vst
