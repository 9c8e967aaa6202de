#pragma once
// The host's side of the editor tests: a component handler that records the calls it gets, a plug
// frame with (or without) a run loop whose timers the test fires, and a frame-surface host whose
// callbacks queue input, keep the presented frames and cursors, and wait like a host's UI would.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "vst3-abi/editor.hpp"
#include "vst3-abi/host.hpp"
#include "vst3-host-core/com/host_object.hpp"

namespace tarvel::test_support {

// One component-handler call: 0 begin, 1 perform, 2 end, 3 restart (value = flags).
struct HandlerCall {
    int kind = 0;
    std::uint32_t id = 0;
    double value = 0.0;
    friend bool operator==(const HandlerCall&, const HandlerCall&) = default;
};

class RecordingHandler final : public vst3host::HostObject<RecordingHandler, vst3::IComponentHandler> {
public:
    static vst3host::ComPtr<RecordingHandler> create();
    vst3::tresult beginEdit(vst3::ParamID id) override { return note({0, id, 0.0}); }
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) override { return note({1, id, value}); }
    vst3::tresult endEdit(vst3::ParamID id) override { return note({2, id, 0.0}); }
    vst3::tresult restartComponent(std::int32_t flags) override { return note({3, 0, static_cast<double>(flags)}); }

    [[nodiscard]] std::vector<HandlerCall> calls() const;
    // Called after each recorded call, on the calling thread (a host reacting inside its handler).
    void set_reaction(std::function<void(const HandlerCall&)> reaction);

private:
    vst3::tresult note(HandlerCall call);
    mutable std::mutex mutex_;
    std::vector<HandlerCall> calls_;
    std::function<void(const HandlerCall&)> reaction_;
};

// A plug frame that records resize requests; `with_run_loop` makes it answer IRunLoop too.
class TestPlugFrame final : public vst3host::HostObject<TestPlugFrame, vst3::IPlugFrame, vst3::IRunLoop> {
public:
    static vst3host::ComPtr<TestPlugFrame> create(bool with_run_loop = true);

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* rect) override;
    vst3::tresult registerEventHandler(vst3::IEventHandler*, vst3::FileDescriptor) override { return vst3::kResultOk; }
    vst3::tresult unregisterEventHandler(vst3::IEventHandler*) override { return vst3::kResultOk; }
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::TimerInterval ms) override;
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override;

    // A new reference to the frame face, as a view's setFrame receives it.
    [[nodiscard]] vst3host::ComPtr<vst3::IPlugFrame> plug_frame() {
        addRef();
        return vst3host::ComPtr<vst3::IPlugFrame>::adopt(static_cast<vst3::IPlugFrame*>(this));
    }
    // Fires every registered timer once, on the calling thread (the host's UI thread).
    void fire_timers();
    [[nodiscard]] std::size_t timer_count() const;
    [[nodiscard]] std::vector<vst3::TimerInterval> timer_intervals() const;
    [[nodiscard]] std::vector<vst3::ViewRect> resize_requests() const;

private:
    bool with_run_loop_ = true;
    mutable std::mutex mutex_;
    std::vector<std::pair<vst3host::ComPtr<vst3::ITimerHandler>, vst3::TimerInterval>> timers_;
    std::vector<vst3::ViewRect> resizes_;
};

// Fires the frame's timers (the host's run loop turning) until `done` says so, at most `seconds`;
// whether it did. The server delivers a user's input asynchronously, hence the patience.
bool tick_until(TestPlugFrame& frame, const std::function<bool()>& done, double seconds = 2.0);

// A frame-surface host: input queued by the test, frames and cursors kept as presented.
class TestSurfaceHost {
public:
    TestSurfaceHost();
    TestSurfaceHost(const TestSurfaceHost&) = delete;
    TestSurfaceHost& operator=(const TestSurfaceHost&) = delete;

    [[nodiscard]] const vst3::FrameSurfaceDescriptor& descriptor() const { return descriptor_; }
    void push(const vst3::SurfaceInputEvent& record);
    // What read_events answers instead of the records written (a host reporting too many).
    void set_reported_count(std::optional<std::uint32_t> count);

    struct Frame {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint32_t> pixels;  // R,G,B,A bytes in memory order
    };
    [[nodiscard]] std::uint64_t frames() const;
    [[nodiscard]] Frame last_frame() const;
    // Waits until `count` frames were presented in all, at most `seconds`.
    bool wait_for_frames(std::uint64_t count, double seconds = 5.0) const;
    // Pushes a record and waits for the frame of the pass that read it.
    bool push_and_wait(const vst3::SurfaceInputEvent& record, double seconds = 5.0);
    [[nodiscard]] std::vector<std::uint32_t> cursors() const;
    [[nodiscard]] std::vector<std::uint32_t> waits() const;  // the milliseconds of each wait
    // Wakes a wait at once (a size change, a close).
    void wake();

private:
    static void present(void* context, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height);
    static std::uint32_t read_events(void* context, vst3::SurfaceInputEvent* out, std::uint32_t max);
    static bool wait(void* context, std::uint32_t milliseconds);
    static void set_cursor(void* context, std::uint32_t code);

    vst3::FrameSurfaceDescriptor descriptor_{};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<vst3::SurfaceInputEvent> queue_;
    std::optional<std::uint32_t> reported_count_;
    std::optional<std::uint64_t> frames_when_drained_;  // frames presented when the queue last emptied
    bool woken_ = false;
    std::uint64_t frames_ = 0;
    Frame last_;
    std::vector<std::uint32_t> cursors_;
    std::vector<std::uint32_t> waits_;
};

}  // namespace tarvel::test_support
