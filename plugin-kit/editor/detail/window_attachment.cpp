/*
 * Runs the editor inside a child of the host's window. attach_window_view builds the window and
 * the frame state, each shared behind its own lock, and arms a timer whose callback,
 * run_view_frame, drains input and draws when something is due. The attachment it returns never
 * draws: post_change records a new size, scale or focus and makes the deadline due, so the next
 * tick that gets its locks repaints. Locks are taken in the order attachment, window, frame, and
 * the outbox is delivered to the bridge only after they are released.
 */
#include "plugin-kit/editor/detail/window_attachment.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvel::vst {
namespace {

using Clock = std::chrono::steady_clock;

// The upper bound, a year in seconds, keeps the cast to integer clock ticks from overflowing. A
// delay of 0.5 is due half a second from now; infinity or a negative delay gives no deadline,
// leaving the next repaint to input, the wake flag or the adapter.
std::optional<Clock::time_point> deadline_after(std::optional<double> delay) {
    if (!delay || !std::isfinite(*delay) || *delay < 0.0 || *delay > 86400.0 * 365) return std::nullopt;
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*delay));
}

class WindowAttachment final : public ViewAttachment {
public:
    WindowAttachment(std::shared_ptr<SharedChildWindow> window, std::shared_ptr<SharedFrameState> frame,
                     std::shared_ptr<ChildTimerSlot> tick)
        : window_(std::move(window)), frame_(std::move(frame)), tick_(std::move(tick)) {}

    ~WindowAttachment() override {
        // Harmless after an explicit close, because closed_ makes the second call return at once.
        close();
        // The window goes under its lock: a tick on the host's thread only tries that lock, so a
        // drop on another thread never races a tick's use of the connection.
        auto guard = window_->lock.lock();
        // A tick that has already locked its weak pointer can outlive this object; it then finds
        // the optional empty and returns.
        window_->window.reset();
    }

    void post_change(const ViewChange& change) override {
        auto attachment = lock_.lock();
        if (attachment.poisoned()) return;
        auto window = window_->lock.lock();
        auto frame = frame_->lock.lock();
        if (window.poisoned() || frame.poisoned()) return;
        WindowFrameState& state = frame_->state;
        switch (change.kind) {
            case ViewChange::Kind::resize:
                if (window_->window) (void)resize_child_window(*window_->window, change.width, change.height);
                state.width = change.width;
                state.height = change.height;
                break;
            case ViewChange::Kind::scale:
                state.scale = clamp_scale(change.scale);
                break;
            case ViewChange::Kind::focus:
                state.focused = change.focused;
                break;
            case ViewChange::Kind::close:
                return;
        }
        state.deadline = Clock::now();
    }

    void close() override {
        std::shared_ptr<DirectOutbox> outbox;
        std::shared_ptr<HostBridge> bridge;
        {
            auto attachment = lock_.lock();
            if (attachment.poisoned() || closed_) return;
            // Set before the teardown, so the pending edit is ended and the outbox delivered from
            // here at most once.
            closed_ = true;
            {
                // This inner scope lets go of the window before the frame lock is taken.
                auto window = window_->lock.lock();
                if (window_->window) (void)stop_child_timer(*window_->window);
                tick_->clear();
            }
            auto frame = frame_->lock.lock();
            end_pending_edit(frame_->state.adapter);
            outbox = frame_->state.adapter.outbox;
            bridge = frame_->state.adapter.bridge;
        }
        if (bridge) outbox->deliver(*bridge);
    }

    // A period of 0 means the timer was never armed, so there is no tick to hand out.
    std::shared_ptr<ChildTimerSlot> frame_tick() const override { return tick_->period_ms() > 0 ? tick_ : nullptr; }

private:
    // Guards closed_ and comes before the window and frame locks.
    vst3host::PoisonMutex lock_;
    bool closed_ = false;
    std::shared_ptr<SharedChildWindow> window_;
    std::shared_ptr<SharedFrameState> frame_;
    std::shared_ptr<ChildTimerSlot> tick_;
};

}  // namespace

// The finite test has to come first: std::clamp would pass a NaN through, since its comparisons
// are all false. 8.0 becomes 4.0.
float clamp_scale(float scale) { return std::isfinite(scale) ? std::clamp(scale, 0.5f, 4.0f) : 1.0f; }

// Members initialise in declaration order: pass reads adapter_in.passes before adapter_in is moved
// from, and start needs pass. The deadline defaults to start, which is already past, so the first
// tick paints.
WindowFrameState::WindowFrameState(ViewAppAdapter adapter_in, std::uint32_t w, std::uint32_t h, float s)
    : pass(take_pass_state(adapter_in.passes, true, w, h)),
      start(pass->epoch),
      adapter(std::move(adapter_in)),
      width(w),
      height(h),
      scale(clamp_scale(s)) {}

// Also runs for the moved-from temporaries of attach_window_view, whose pass is null.
WindowFrameState::~WindowFrameState() { park_pass_state(adapter.passes, std::move(pass)); }

std::unique_ptr<ViewAttachment> attach_window_view(ViewAppAdapter adapter, std::uint64_t parent, std::uint32_t width,
                                                   std::uint32_t height, float scale) {
    if (width < 1 || height < 1 || !frame_size_in_range(width, height) || !std::isfinite(scale)) return nullptr;
    auto child = create_child_window(parent, width, height);
    if (!child) return nullptr;
    auto window = std::make_shared<SharedChildWindow>();
    // Fetched while child still holds the window, which the next line moves away.
    std::shared_ptr<ChildTimerSlot> tick = child->timer_slot();
    window->window.emplace(std::move(*child));
    auto frame = std::make_shared<SharedFrameState>(WindowFrameState(std::move(adapter), width, height, scale));
    {
        auto guard = window->lock.lock();
        // The callback holds weak references, so an armed timer does not keep the window or the
        // frame state alive.
        const std::weak_ptr<SharedChildWindow> weak_window = window;
        const std::weak_ptr<SharedFrameState> weak_frame = frame;
        // Without a timer the view shows nothing until it is closed; that is not a failure to attach.
        (void)start_child_timer(*window->window, 0, 16'000'000,
                                [weak_window, weak_frame] { run_view_frame(weak_window, weak_frame); });
    }
    return std::make_unique<WindowAttachment>(std::move(window), std::move(frame), std::move(tick));
}

void run_view_frame(const std::weak_ptr<SharedChildWindow>& weak_window,
                    const std::weak_ptr<SharedFrameState>& weak_frame) {
    const auto shared_window = weak_window.lock();
    const auto shared_frame = weak_frame.lock();
    if (!shared_window || !shared_frame) return;
    std::shared_ptr<DirectOutbox> outbox;
    std::shared_ptr<HostBridge> bridge;
    {
        auto window_guard = shared_window->lock.try_lock();
        if (!window_guard || window_guard->poisoned() || !shared_window->window) return;
        auto frame_guard = shared_frame->lock.try_lock();
        if (!frame_guard || frame_guard->poisoned()) return;
        ChildWindow& window = *shared_window->window;
        WindowFrameState& state = shared_frame->state;
        if (!pump_child_window(window)) return;
        auto input = collect_window_input(window, state.scale);
        if (!input) return;
        const auto [client_w, client_h] = window_client_size(window);
        // The real client size replaces whatever post_change stored, and a zero side counts as 1
        // pixel.
        state.width = std::max(client_w, 1u);
        state.height = std::max(client_h, 1u);
        const auto now = Clock::now();
        const bool deadline_hit = state.deadline && now >= *state.deadline;
        // Copied before the reset so that a pass that could not run can put it back; one that was
        // already due is then due again at the next tick.
        const auto kept_deadline = state.deadline;
        if (deadline_hit) state.deadline.reset();
        const bool repaint = deadline_hit || !input->events.empty() || input->focus_changed || !state.painted ||
                             state.pass->wake->load() || view_needs_repaint(state.adapter);
        if (!repaint) return;
        PassInput pass_input{std::move(input->events),
                             std::chrono::duration<double>(now - state.start).count(),
                             state.scale,
                             state.width,
                             state.height,
                             state.focused};
        const PassResult result =
            run_editor_pass(*state.pass, state.adapter, std::move(pass_input), EngineWait::try_only);
        if (!result.ran) {
            state.deadline = kept_deadline ? kept_deadline : std::optional(now);
            return;
        }
        state.painted = true;
        // Deadlines are checked only on ticks: with ticks every 16 ms, a delay of 100 ms is met by
        // the seventh, at about 112 ms.
        state.deadline = deadline_after(result.repaint_delay);
        (void)present_frame_to_window(window, state.pass->buffer);
        outbox = state.adapter.outbox;
        bridge = state.adapter.bridge;
    }
    // Both guards are gone here, so a host that answers by calling back into post_change does not
    // meet a lock this thread still holds.
    if (bridge) outbox->deliver(*bridge);
}

}  // namespace tarvel::vst
