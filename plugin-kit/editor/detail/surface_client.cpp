/*
 * Runs the editor on a thread of its own against a frame surface supplied by the host: it reads
 * input through the descriptor's callbacks, runs an editor pass and presents the pixels.
 * attach_surface_view starts the thread, blocks until it reports ready and returns a
 * SurfaceAttachment. That object and the thread share a SurfaceShared, whose mailbox carries size,
 * scale and focus changes and whose stop flag ends the loop. The SurfaceAdapter belongs to the
 * thread while it runs, so its state needs no lock. Closing the attachment joins the thread.
 */
#include "plugin-kit/editor/surface_client.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>

#include "base-core/text.hpp"
#include "olvan-kit/i18n/language.hpp"
#include "plugin-kit/editor/detail/window_attachment.hpp"
#include "plugin-kit/editor/editor_pass.hpp"
#include "sync-core/thread/thread_name.hpp"
#include "ui-toolkit/context.hpp"

namespace tarvel::vst {
namespace {

using Clock = std::chrono::steady_clock;
using ui::InputEvent;
using ui::Key;

// clang-format off
constexpr Key surface_keys[vst3::kSurfaceKeyCount] = {
    Key::arrow_down, Key::arrow_left, Key::arrow_right, Key::arrow_up, Key::escape, Key::tab, Key::backspace,
    Key::enter, Key::space, Key::insert, Key::delete_key, Key::home, Key::end, Key::page_up, Key::page_down,
    // Minus, equals, period and comma: the toolkit has no key for them.
    Key::other, Key::other, Key::other, Key::other,
    Key::num0, Key::num1, Key::num2, Key::num3, Key::num4, Key::num5, Key::num6, Key::num7, Key::num8, Key::num9,
    Key::a, Key::c, Key::v, Key::x, Key::y, Key::z,
};
// clang-format on

struct CursorRow {
    ui::CursorIcon icon;
    vst3::SurfaceCursor cursor;
};
// Icons without a row here become Arrow in surface_cursor_code.
constexpr CursorRow cursor_rows[] = {
    {ui::CursorIcon::pointing_hand, vst3::SurfaceCursor::PointingHand},
    {ui::CursorIcon::text, vst3::SurfaceCursor::TextBeam},
    {ui::CursorIcon::resize_vertical, vst3::SurfaceCursor::ResizeVertical},
    {ui::CursorIcon::resize_horizontal, vst3::SurfaceCursor::ResizeHorizontal},
    {ui::CursorIcon::grab, vst3::SurfaceCursor::OpenHand},
    {ui::CursorIcon::grabbing, vst3::SurfaceCursor::ClosedHand},
};

// Least time from the start of one painting turn to the end of its requested wait, which holds
// continuous painting to about 60 passes a second.
constexpr std::chrono::milliseconds pass_slot{16};
// Posting a change does not wake a thread that is waiting on the surface, so this bounds how long
// a stop, a resize or a repaint request can go unnoticed.
constexpr std::chrono::milliseconds longest_wait{25};

ui::Modifiers modifiers_of(std::uint32_t bits) {
    ui::Modifiers m;
    m.shift = (bits & vst3::surface_modifier::kShift) != 0;
    // The command bit is the platform's shortcut modifier, which is Ctrl here.
    m.ctrl = (bits & (vst3::surface_modifier::kCtrl | vst3::surface_modifier::kCommand)) != 0;
    m.alt = (bits & vst3::surface_modifier::kAlt) != 0;
    return m;
}

// One record as an event, or a pending theme or language.
void take_record(SurfaceAdapter& adapter, const vst3::SurfaceInputEvent& r, std::vector<InputEvent>& events) {
    namespace kind = vst3::surface_event;
    // Stored for every record, even one that yields no event, so the adapter keeps the latest
    // modifiers between polls.
    adapter.sticky = modifiers_of(r.modifiers);
    const ui::Modifiers m = adapter.sticky;
    const ui::Vec2 at{r.x, r.y};
    switch (r.kind) {
        case kind::kPointerMoved: {
            InputEvent moved = InputEvent::moved(at);
            moved.modifiers = m;
            events.push_back(std::move(moved));
            break;
        }
        case kind::kButtonPressed:
        case kind::kButtonReleased:
            // The cast to PointerButton checks nothing, so buttons above 2 are dropped before it.
            if (r.a <= 2) {
                events.push_back(
                    InputEvent::pointer(static_cast<ui::PointerButton>(r.a), r.kind == kind::kButtonPressed, at, m));
            }
            break;
        case kind::kPointerLeft:
            events.push_back({InputEvent::Kind::pointer_left});
            break;
        case kind::kWheel: {
            InputEvent wheel{InputEvent::Kind::wheel};
            // A wheel record carries its scroll amount in x and y, not a pointer position.
            wheel.wheel = at;
            wheel.modifiers = m;
            events.push_back(std::move(wheel));
            break;
        }
        case kind::kKeyPressed:
        case kind::kKeyReleased:
            if (const auto key = surface_key(r.code))
                events.push_back(InputEvent::key_event(*key, r.kind == kind::kKeyPressed, m));
            break;
        case kind::kText:
            // Surrogates (0xD800 to 0xDFFF) and codes above 0x10FFFF have no valid UTF-8 form, so
            // such a record yields no event.
            if (r.code <= 0x10FFFF && !(r.code >= 0xD800 && r.code <= 0xDFFF)) {
                std::string text;
                base::append_utf8(text, r.code);
                events.push_back(InputEvent::typed(std::move(text)));
            }
            break;
        case kind::kHostFinish:
            // Only noted here; poll_surface_events applies it after the whole batch, so the last
            // of several theme records wins.
            adapter.pending_theme = r.a != 0 ? ui_theme_dark : ui_theme_light;
            break;
        case kind::kHostLanguage:
            // A value outside 1 to 9 is not ignored but selects 0: a record with 12 sets language
            // 0.
            adapter.pending_language = r.a >= 1 && r.a <= 9 ? r.a : 0;
            break;
        default:
            break;
    }
}

// The change channel: at most one unread change of each kind (a newer resize, scale or focus
// replaces the unread one, so a burst never loses the last size), and the sender's end.
class ChangeMailbox {
public:
    // An overwritten change keeps its place in the queue: resize A, scale B, resize C is read as
    // resize C, then scale B. After drop_sender a post does nothing.
    void post(const ViewChange& change) {
        std::scoped_lock lock(mutex_);
        if (sender_gone_) return;
        for (ViewChange& unread : changes_) {
            if (unread.kind == change.kind) {
                unread = change;
                return;
            }
        }
        changes_.push_back(change);
    }
    void drop_sender() {
        std::scoped_lock lock(mutex_);
        sender_gone_ = true;
    }
    enum class Taken : std::uint8_t { change, empty, disconnected };
    // Unread changes are handed out before the disconnection is reported, so one posted just
    // before drop_sender is still seen.
    Taken take(ViewChange& out) {
        std::scoped_lock lock(mutex_);
        if (!changes_.empty()) {
            out = changes_.front();
            changes_.pop_front();
            return Taken::change;
        }
        return sender_gone_ ? Taken::disconnected : Taken::empty;
    }

private:
    std::mutex mutex_;
    std::deque<ViewChange> changes_;
    bool sender_gone_ = false;
};

struct SurfaceShared {
    ChangeMailbox changes;
    // Kept apart from the mailbox so that the loop sees a stop without first reading the changes
    // queued ahead of it.
    std::atomic<bool> stop{false};
};

// All that the thread needs, in one heap object that the thread deletes. If ready was never set by
// then, destroying the promise wakes the waiting attach with a future_error.
struct SurfaceThreadStart {
    ViewAppAdapter view;
    SurfaceAdapter surface;
    std::uint32_t width;
    std::uint32_t height;
    float scale;
    std::shared_ptr<SurfaceShared> shared;
    std::promise<bool> ready;
};

// A deadline that has passed gives zero, never a negative wait.
std::chrono::nanoseconds until(Clock::time_point t, Clock::time_point now) {
    return t > now ? std::chrono::duration_cast<std::chrono::nanoseconds>(t - now) : std::chrono::nanoseconds{0};
}

// The range check comes before the cast because a huge or infinite delay would overflow the
// clock's integer count. A missing, negative or NaN delay, or one above 365 days, means no timed
// repaint.
std::optional<Clock::time_point> deadline_after(std::optional<double> delay, Clock::time_point now) {
    if (!delay || !std::isfinite(*delay) || *delay < 0.0 || *delay > 86400.0 * 365) return std::nullopt;
    return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*delay));
}

// Each turn drains the mailbox, polls input, paints if something calls for it and then waits. The
// stop flag is read between these steps, so closing waits for the step in progress and not for a
// whole turn.
void run_surface_ui(SurfaceThreadStart& start) {
    SurfaceShared& shared = *start.shared;
    ViewAppAdapter& view = start.view;
    SurfaceAdapter& surface = start.surface;
    if (shared.stop.load()) {
        end_pending_edit(view);
        return;  // the broken promise reads as "not ready"
    }
    std::uint32_t width = std::max(start.width, 1u);
    std::uint32_t height = std::max(start.height, 1u);
    // The pass state is taken out of view.passes for the length of the run and handed back by
    // park_pass_state at the end.
    std::unique_ptr<EditorPassState> kept = take_pass_state(view.passes, false, width, height);
    EditorPassState& pass = *kept;
    const Clock::time_point begin = pass.epoch;
    std::optional<Clock::time_point> deadline = begin;
    float scale = clamp_scale(start.scale);
    bool focused = true;
    bool painted = false;
    // Sent before the first paint, so attaching does not wait for a frame.
    start.ready.set_value(true);

    const auto stopping = [&] { return shared.stop.load(); };
    for (;;) {
        if (stopping()) break;
        const Clock::time_point loop_start = Clock::now();
        bool leave = false;
        // Reads all waiting changes before painting, so a resize and a scale change that arrive
        // together cost one pass.
        for (;;) {
            if (stopping()) {
                leave = true;
                break;
            }
            ViewChange change;
            const auto taken = shared.changes.take(change);
            if (taken == ChangeMailbox::Taken::empty) break;
            if (taken == ChangeMailbox::Taken::disconnected || change.kind == ViewChange::Kind::close) {
                leave = true;
                break;
            }
            if (change.kind == ViewChange::Kind::resize) {
                width = std::max(change.width, 1u);
                height = std::max(change.height, 1u);
            } else if (change.kind == ViewChange::Kind::scale) {
                scale = clamp_scale(change.scale);
            } else {
                focused = change.focused;
            }
            // Makes the deadline due at once, which forces a repaint later in this same turn.
            deadline = Clock::now();
        }
        if (leave || stopping()) break;
        SurfaceBatch batch = poll_surface_events(surface, *pass.context);
        const Clock::time_point now = Clock::now();
        const bool deadline_hit = deadline && now >= *deadline;
        if (deadline_hit) deadline.reset();
        // batch.applied is needed because a new theme or language adds no event to the batch, yet
        // changes what is drawn.
        const bool repaint = view_needs_repaint(view) || deadline_hit || !painted || !batch.events.empty() ||
                             batch.applied || pass.wake->load();
        if (repaint) {
            painted = true;
            PassInput input{std::move(batch.events),
                            std::chrono::duration<double>(now - begin).count(),
                            scale,
                            width,
                            height,
                            focused};
            const PassResult result = run_editor_pass(pass, view, std::move(input), EngineWait::wait);
            surface_present(surface, pass.buffer.data(), pass.buffer.size(), width, height);
            surface_set_cursor(surface, result.cursor);
            // Counted from the end of the pass. Without a delay there is no deadline, and the loop
            // settles into 25 ms waits until something else asks for a repaint.
            deadline = deadline_after(result.repaint_delay, Clock::now());
        }
        if (stopping()) break;
        const Clock::time_point after = Clock::now();
        std::chrono::nanoseconds wait{};
        if (repaint) {
            const auto spent = after - loop_start;
            const std::chrono::nanoseconds remaining =
                spent >= pass_slot ? std::chrono::nanoseconds{0} : pass_slot - spent;
            // If the turn took 5 ms, 11 ms of its slot remain. A repaint due in 3 ms then waits 11
            // ms, one due in 20 ms waits 20, and one due in 500 ms is cut to 25; with no deadline
            // the wait is 11 ms.
            wait = deadline
                       ? std::min<std::chrono::nanoseconds>(std::max(remaining, until(*deadline, after)), longest_wait)
                       : remaining;
        } else {
            wait = deadline ? std::min<std::chrono::nanoseconds>(until(*deadline, after), longest_wait) : longest_wait;
        }
        // A zero wait is skipped here because wait_on_surface would raise it to 1 ms.
        if (wait.count() > 0) (void)wait_on_surface(surface, wait);
    }
    // Leaving the loop always leads here, so a pending edit is ended before the pass state is
    // handed back.
    end_pending_edit(view);
    park_pass_state(view.passes, std::move(kept));
}

// Takes ownership of the start object before anything else, so it is deleted on this thread
// however the run ends.
void* surface_thread_main(void* raw) {
    std::unique_ptr<SurfaceThreadStart> start(static_cast<SurfaceThreadStart*>(raw));
    sync::set_current_thread_name("olvan-editor");
    try {
        run_surface_ui(*start);
    } catch (...) {
        // A fault ends the editor's thread, never the host's process; an unsent ready reads as false.
        start->shared->stop.store(true);
    }
    return nullptr;
}

class SurfaceAttachment final : public ViewAttachment {
public:
    SurfaceAttachment(std::shared_ptr<SurfaceShared> shared, pthread_t thread)
        : shared_(std::move(shared)), thread_(thread), joinable_(true) {}
    ~SurfaceAttachment() override { close(); }

    // A posted close raises the stop flag but does not wait; only close() joins the thread.
    void post_change(const ViewChange& change) override {
        if (change.kind == ViewChange::Kind::close) shared_->stop.store(true);
        shared_->changes.post(change);
    }

    // Has to run on a thread other than the editor's, since it joins that one. A second call, such
    // as the destructor's after an explicit close, does not join again because the exchange has
    // cleared joinable_.
    void close() override {
        shared_->stop.store(true);
        shared_->changes.post(ViewChange::close());
        shared_->changes.drop_sender();
        if (std::exchange(joinable_, false)) pthread_join(thread_, nullptr);
    }

private:
    std::shared_ptr<SurfaceShared> shared_;
    pthread_t thread_;
    bool joinable_;
};

// The editor's thread gets the same 2 MiB whatever the host's default for new threads is.
constexpr std::size_t editor_stack_bytes = 2 * 1024 * 1024;

}  // namespace

// Returns a copy, so the caller's struct need not outlive the call. The context and callbacks it
// refers to are still used until the editor's thread has ended.
std::optional<vst3::FrameSurfaceDescriptor> check_frame_surface(const void* pointer) {
    const auto* descriptor = static_cast<const vst3::FrameSurfaceDescriptor*>(pointer);
    if (!vst3::frame_surface_descriptor_usable(descriptor)) return std::nullopt;
    vst3::FrameSurfaceDescriptor copy;
    std::memcpy(&copy, descriptor, sizeof copy);
    return copy;
}

SurfaceAdapter new_surface_adapter(const vst3::FrameSurfaceDescriptor& descriptor) {
    SurfaceAdapter adapter;
    adapter.descriptor = descriptor;
    return adapter;
}

// Codes start at 1: 1 is arrow_down and 15 is page_down. Codes 16 to 19 fall on the Key::other
// entries and give nothing, as do 0 and codes past the table.
std::optional<ui::Key> surface_key(std::uint32_t code) {
    if (code < 1 || code > vst3::kSurfaceKeyCount) return std::nullopt;
    const Key key = surface_keys[code - 1];
    if (key == Key::other) return std::nullopt;
    return key;
}

std::uint32_t surface_cursor_code(ui::CursorIcon icon) {
    for (const CursorRow& row : cursor_rows) {
        if (row.icon == icon) return static_cast<std::uint32_t>(row.cursor);
    }
    return static_cast<std::uint32_t>(vst3::SurfaceCursor::Arrow);
}

SurfaceBatch poll_surface_events(SurfaceAdapter& adapter, ui::Context& context) {
    vst3::SurfaceInputEvent records[surface_batch]{};
    const vst3::FrameSurfaceDescriptor& d = adapter.descriptor;
    // The count comes from the host, so it is capped to the array's size before it is used as an
    // index limit.
    const std::uint32_t count = std::min(d.read_events(d.context, records, surface_batch), surface_batch);
    SurfaceBatch batch;
    for (std::uint32_t i = 0; i < count; ++i) take_record(adapter, records[i], batch.events);
    if (adapter.pending_language) {
        olvan::set_language(context, static_cast<olvan::Language>(*adapter.pending_language));
        context.request_repaint();
        adapter.pending_language.reset();
        batch.applied = true;
    }
    if (adapter.pending_theme) {
        store_host_theme(context, *adapter.pending_theme);
        adapter.pending_theme.reset();
        batch.applied = true;
    }
    return batch;
}

void surface_present(SurfaceAdapter& adapter, const std::uint32_t* pixels, std::size_t count, std::uint32_t width,
                     std::uint32_t height) {
    // Multiplied in 64 bits, because 65536 by 65536 would wrap to 0 in 32. A frame with more
    // pixels than the buffer is not presented, since the host would read past the buffer's end.
    const std::uint64_t area = std::uint64_t{width} * height;
    if (area < 1 || area > count) return;
    const vst3::FrameSurfaceDescriptor& d = adapter.descriptor;
    d.present(d.context, reinterpret_cast<const std::uint8_t*>(pixels), width, height);
}

void surface_set_cursor(SurfaceAdapter& adapter, ui::CursorIcon icon) {
    const std::uint32_t code = surface_cursor_code(icon);
    // The codes are compared, not the icons, so switching between two icons that both map to Arrow
    // does not call the host.
    if (adapter.last_cursor == code) return;
    adapter.last_cursor = code;
    adapter.descriptor.set_cursor(adapter.descriptor.context, code);
}

// Rounds down to whole milliseconds and keeps the result within 1 to 100: 10.9 ms asks for 10 and
// 0.4 ms asks for 1, so a short wait does not turn into a busy loop.
bool wait_on_surface(SurfaceAdapter& adapter, std::chrono::nanoseconds duration) {
    const std::int64_t ns = std::max<std::int64_t>(duration.count(), 0);
    std::int64_t ms = ns / 1'000'000;
    if (ms == 0) ms = 1;
    if (ms >= 100) ms = 100;
    return adapter.descriptor.wait(adapter.descriptor.context, static_cast<std::uint32_t>(ms));
}

// Blocks the caller until the thread is ready or has given up. A null result means that no editor
// thread is left running.
std::unique_ptr<ViewAttachment> attach_surface_view(ViewAppAdapter view_adapter, SurfaceAdapter surface_adapter,
                                                    std::uint32_t width, std::uint32_t height, float scale) {
    if (width < 1 || height < 1 || !frame_size_in_range(width, height) || !std::isfinite(scale)) return nullptr;
    auto shared = std::make_shared<SurfaceShared>();
    auto start = std::make_unique<SurfaceThreadStart>(
        SurfaceThreadStart{std::move(view_adapter), std::move(surface_adapter), width, height, scale, shared, {}});
    // Fetched before the thread exists, because from then on the thread may delete the start
    // object and its promise at any moment.
    std::future<bool> ready = start->ready.get_future();
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return nullptr;
    pthread_attr_setstacksize(&attributes, editor_stack_bytes);
    pthread_t thread{};
    const int started = pthread_create(&thread, &attributes, surface_thread_main, start.get());
    pthread_attr_destroy(&attributes);
    if (started != 0) return nullptr;
    start.release();  // the thread owns it now
    bool is_ready = false;
    try {
        is_ready = ready.get();
    } catch (const std::future_error&) {
        is_ready = false;  // the thread ended without a word
    }
    // A thread that has already ended still has to be joined, or its resources would stay
    // allocated.
    if (!is_ready) {
        shared->stop.store(true);
        pthread_join(thread, nullptr);
        return nullptr;
    }
    return std::make_unique<SurfaceAttachment>(std::move(shared), thread);
}

}  // namespace tarvel::vst
