#pragma once
// The frame given to a plug-in's view: it passes the view's resize requests to the editor that shows
// it, and serves the Linux run loop the view borrows (timers, and for native windows descriptor
// handlers). Registrations hold references; closing is final, so nothing registers, resizes or fires
// once the editor is going away.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "vst3-abi/editor.hpp"
#include "vst3-host-core/com/host_object.hpp"

namespace tarvel::vst3host {

// Timer intervals the frame stores and paces wake-ups by, in milliseconds.
inline constexpr std::uint32_t min_timer_interval_ms = 16;
inline constexpr std::uint32_t max_timer_interval_ms = 250;

class HostFrame final : public HostObject<HostFrame, vst3::IPlugFrame, vst3::IRunLoop> {
public:
    // Takes (width, height) of a request; false (or a throw) when it failed.
    using ResizeCallback = std::function<bool(std::uint32_t width, std::uint32_t height)>;
    enum class DescriptorHandlers : std::uint8_t { refused, accepted };

    static ComPtr<HostFrame> create(ResizeCallback on_resize, DescriptorHandlers handlers);

    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;
    vst3::tresult registerEventHandler(vst3::IEventHandler* handler, vst3::FileDescriptor fd) override;
    vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override;
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::TimerInterval milliseconds) override;
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override;

    // Final: drops the resize callback; no registration or firing afterwards.
    void close();
    [[nodiscard]] bool closed() const { return closed_.load(std::memory_order_acquire); }

    [[nodiscard]] bool has_timers();
    // The shortest registered interval; none when closed or without timers.
    [[nodiscard]] std::optional<std::uint32_t> next_timer_interval();
    // Fires each registered timer once, outside the lock, in registration order; UI thread only.
    void fire_timers();
    // Fires the timers whose interval has passed since they last fired (the native window's loop).
    void fire_due_timers(std::chrono::steady_clock::time_point now);
    // Milliseconds until the next due timer; none without timers.
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> next_timer_due();
    void release_timer_handlers();

    // The descriptors the handlers wait on, and the call for one that became readable.
    [[nodiscard]] std::vector<vst3::FileDescriptor> handler_descriptors();
    void fire_descriptor(vst3::FileDescriptor fd);
    void release_descriptor_handlers();

    // The registered timers' intervals, in registration order.
    [[nodiscard]] std::vector<std::uint32_t> timer_intervals();

private:
    friend class HostObject<HostFrame, vst3::IPlugFrame, vst3::IRunLoop>;
    HostFrame(ResizeCallback on_resize, DescriptorHandlers handlers)
        : callback_(std::move(on_resize)), handlers_policy_(handlers) {}
    ~HostFrame();

    struct TimerEntry {
        ComPtr<vst3::ITimerHandler> handler;
        const void* identity;
        std::uint32_t interval_ms;
        std::chrono::steady_clock::time_point last_fired;
    };
    struct DescriptorEntry {
        ComPtr<vst3::IEventHandler> handler;
        const void* identity;
        vst3::FileDescriptor fd;
    };
    bool timer_registered(const void* identity);
    void fire_snapshot(std::vector<std::pair<const void*, ComPtr<vst3::ITimerHandler>>> snapshot);

    std::atomic<bool> closed_{false};
    std::mutex callback_mutex_;
    std::optional<ResizeCallback> callback_;
    DescriptorHandlers handlers_policy_;
    std::mutex registry_mutex_;
    std::vector<TimerEntry> timers_;
    std::vector<DescriptorEntry> descriptors_;
};

}  // namespace tarvel::vst3host
