/*
 * Gives plug-in editor tests a host side that they can inspect and drive by hand. A handler logs
 * the calls passed to it, a frame keeps resize requests and timers, and a surface host trades
 * input records and pixel frames with the editor through plain function pointers. Timers run only
 * when a test calls fire_timers(), directly or through tick_until(). In the surface host, one
 * condition variable links the two directions: pushed input ends the editor's wait, and reads and
 * presented frames end the test's waits. Each object guards its state with its own mutex, and the
 * getters hand out copies.
 */
#include "test-support/vst_editor/editor_host.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace tarvel::test_support {

vst3host::ComPtr<RecordingHandler> RecordingHandler::create() {
    return vst3host::ComPtr<RecordingHandler>::adopt(new RecordingHandler);
}

std::vector<HandlerCall> RecordingHandler::calls() const {
    std::scoped_lock lock(mutex_);
    return calls_;
}

void RecordingHandler::set_reaction(std::function<void(const HandlerCall&)> reaction) {
    std::scoped_lock lock(mutex_);
    reaction_ = std::move(reaction);
}

vst3::tresult RecordingHandler::note(HandlerCall call) {
    std::function<void(const HandlerCall&)> reaction;
    {
        std::scoped_lock lock(mutex_);
        calls_.push_back(call);
        reaction = reaction_;
    }
    // Runs on a copy after the lock is released, so a reaction may itself use calls() or
    // set_reaction(). The call is already in the list by then.
    if (reaction) reaction(call);
    return vst3::kResultOk;
}

vst3host::ComPtr<TestPlugFrame> TestPlugFrame::create(bool with_run_loop) {
    auto frame = vst3host::ComPtr<TestPlugFrame>::adopt(new TestPlugFrame);
    frame->with_run_loop_ = with_run_loop;
    return frame;
}

vst3::tresult TestPlugFrame::queryInterface(const vst3::TUID iid, void** obj) {
    // Without a run loop the frame must deny the interface here, because the class implements it
    // either way and the base lookup could find it.
    if (!with_run_loop_ && vst3::IRunLoop::iid.matches(iid)) {
        if (obj != nullptr) *obj = nullptr;
        return vst3::kNoInterface;
    }
    return HostObject::queryInterface(iid, obj);
}

// Only records the request and accepts it; the view is not told of a new size. A null rect is
// accepted too but leaves no record.
vst3::tresult TestPlugFrame::resizeView(vst3::IPlugView*, vst3::ViewRect* rect) {
    std::scoped_lock lock(mutex_);
    if (rect != nullptr) resizes_.push_back(*rect);
    return vst3::kResultOk;
}

vst3::tresult TestPlugFrame::registerTimer(vst3::ITimerHandler* handler, vst3::TimerInterval ms) {
    if (handler == nullptr) return vst3::kInvalidArgument;
    // This is the reference that adopt takes over, so the list keeps the handler alive until it is
    // unregistered. Registering a handler twice makes two entries, and it then fires twice per
    // pass.
    handler->addRef();
    std::scoped_lock lock(mutex_);
    timers_.emplace_back(vst3host::ComPtr<vst3::ITimerHandler>::adopt(handler), ms);
    return vst3::kResultOk;
}

vst3::tresult TestPlugFrame::unregisterTimer(vst3::ITimerHandler* handler) {
    // Declared before the lock so that it is destroyed after it: the handlers' references are
    // dropped with the mutex free, and a handler that ends there can call back into the frame.
    std::vector<std::pair<vst3host::ComPtr<vst3::ITimerHandler>, vst3::TimerInterval>> removed;
    std::scoped_lock lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->first.get() == handler) {
            removed.push_back(std::move(*it));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    return removed.empty() ? vst3::kResultFalse : vst3::kResultOk;
}

// Calls each registered handler once, whatever its interval. Working from a copy lets onTimer()
// register or unregister timers; a handler removed during the pass still gets its call and stays
// alive for it.
void TestPlugFrame::fire_timers() {
    std::vector<vst3host::ComPtr<vst3::ITimerHandler>> handlers;
    {
        std::scoped_lock lock(mutex_);
        for (const auto& [handler, ms] : timers_) handlers.push_back(handler);
    }
    for (const auto& handler : handlers) handler->onTimer();
}

std::size_t TestPlugFrame::timer_count() const {
    std::scoped_lock lock(mutex_);
    return timers_.size();
}

std::vector<vst3::TimerInterval> TestPlugFrame::timer_intervals() const {
    std::scoped_lock lock(mutex_);
    std::vector<vst3::TimerInterval> intervals;
    for (const auto& [handler, ms] : timers_) intervals.push_back(ms);
    return intervals;
}

std::vector<vst3::ViewRect> TestPlugFrame::resize_requests() const {
    std::scoped_lock lock(mutex_);
    return resizes_;
}

// Tests the condition before the deadline, so a condition that already holds succeeds even with
// zero seconds. Timers fire on the calling thread.
bool tick_until(TestPlugFrame& frame, const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        frame.fire_timers();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TestSurfaceHost::TestSurfaceHost() {
    descriptor_.version = vst3::kFrameSurfaceVersion;
    descriptor_.size = sizeof(vst3::FrameSurfaceDescriptor);
    // The static callbacks cast this pointer back to the host, so the object must stay at its
    // address while an editor holds the descriptor.
    descriptor_.context = this;
    descriptor_.present = present;
    descriptor_.read_events = read_events;
    descriptor_.wait = wait;
    descriptor_.set_cursor = set_cursor;
}

void TestSurfaceHost::push(const vst3::SurfaceInputEvent& record) {
    std::scoped_lock lock(mutex_);
    queue_.push_back(record);
    changed_.notify_all();
}

bool TestSurfaceHost::push_and_wait(const vst3::SurfaceInputEvent& record, double seconds) {
    std::unique_lock lock(mutex_);
    queue_.push_back(record);
    // Cleared under the same lock as the push, so an earlier drain cannot pass for the one that
    // takes this record.
    frames_when_drained_.reset();
    changed_.notify_all();
    const auto limit = std::chrono::duration<double>(seconds);
    if (!changed_.wait_for(lock, limit, [&] { return frames_when_drained_.has_value(); })) return false;
    const std::uint64_t read_at = *frames_when_drained_;
    // Needs a frame presented after the drain: if the queue emptied at frame count 7, the count
    // must reach 8. Each of the two waits has the full limit, so the call can last twice
    // `seconds`.
    return changed_.wait_for(lock, limit, [&] { return frames_ > read_at; });
}

void TestSurfaceHost::set_reported_count(std::optional<std::uint32_t> count) {
    std::scoped_lock lock(mutex_);
    reported_count_ = count;
}

std::uint64_t TestSurfaceHost::frames() const {
    std::scoped_lock lock(mutex_);
    return frames_;
}

TestSurfaceHost::Frame TestSurfaceHost::last_frame() const {
    std::scoped_lock lock(mutex_);
    return last_;
}

// `count` is the total since the host was created, not a number of further frames.
bool TestSurfaceHost::wait_for_frames(std::uint64_t count, double seconds) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return frames_ >= count; });
}

std::vector<std::uint32_t> TestSurfaceHost::cursors() const {
    std::scoped_lock lock(mutex_);
    return cursors_;
}

std::vector<std::uint32_t> TestSurfaceHost::waits() const {
    std::scoped_lock lock(mutex_);
    return waits_;
}

void TestSurfaceHost::wake() {
    std::scoped_lock lock(mutex_);
    // The flag stays set until a wait consumes it, so a wake that comes before the wait is not
    // lost.
    woken_ = true;
    changed_.notify_all();
}

void TestSurfaceHost::present(void* context, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
    auto& host = *static_cast<TestSurfaceHost*>(context);
    std::scoped_lock lock(host.mutex_);
    host.last_.width = width;
    host.last_.height = height;
    // Widened before multiplying so that large sizes do not wrap in 32 bits. Rows are taken as
    // tightly packed, four bytes per pixel: 640 by 480 copies 1,228,800 bytes.
    host.last_.pixels.resize(std::size_t{width} * height);
    std::memcpy(host.last_.pixels.data(), pixels, host.last_.pixels.size() * 4);
    ++host.frames_;
    host.changed_.notify_all();
}

std::uint32_t TestSurfaceHost::read_events(void* context, vst3::SurfaceInputEvent* out, std::uint32_t max) {
    auto& host = *static_cast<TestSurfaceHost*>(context);
    std::scoped_lock lock(host.mutex_);
    if (out == nullptr || max == 0) return 0;
    std::uint32_t n = 0;
    while (n < max && !host.queue_.empty()) {
        out[n++] = host.queue_.front();
        host.queue_.pop_front();
    }
    // Only the read that empties the queue marks the drain. With five records and room for three,
    // the first call takes three and the second takes two and sets the mark.
    if (n > 0 && host.queue_.empty()) {
        host.frames_when_drained_ = host.frames_;
        host.changed_.notify_all();
    }
    // A set count replaces the true one, even above `max`, while the records written stay the
    // same.
    return host.reported_count_.value_or(n);
}

bool TestSurfaceHost::wait(void* context, std::uint32_t milliseconds) {
    auto& host = *static_cast<TestSurfaceHost*>(context);
    std::unique_lock lock(host.mutex_);
    host.waits_.push_back(milliseconds);
    // Logs the time asked for but sleeps at most 100 ms, so a request for 5000 returns false after
    // about 100 when nothing arrives. A presented frame also notifies, but the condition keeps the
    // wait going.
    const bool work = host.changed_.wait_for(lock, std::chrono::milliseconds(std::min(milliseconds, 100u)),
                                             [&] { return !host.queue_.empty() || host.woken_; });
    host.woken_ = false;
    return work;
}

void TestSurfaceHost::set_cursor(void* context, std::uint32_t code) {
    auto& host = *static_cast<TestSurfaceHost*>(context);
    std::scoped_lock lock(host.mutex_);
    host.cursors_.push_back(code);
}

}  // namespace tarvel::test_support
