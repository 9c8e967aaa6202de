#pragma once
// The "meter notification" thread wakes the interface on behalf of the audio thread, which may not
// block or call into the UI itself. The audio thread only swaps a flag and wakes a futex; repeated
// notifications before the thread runs fold into one callback.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tarvel::device {

namespace detail {
struct NotifierFlag {
    // 0 idle, 1 notification pending, 2 exit.
    std::atomic<std::uint32_t> value{0};
};
struct NotifierHandle;
}  // namespace detail

// A shared handle of the notifier thread; copies share it. When the last copy goes the thread is
// told to end, and a notification still pending then is not delivered.
class MeterNotifier {
public:
    MeterNotifier() = default;
    // Wakes the notifier thread unless a notification is already pending. Never blocks.
    void notify() const;
    void operator()() const { notify(); }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    friend std::expected<MeterNotifier, std::string> start_meter_notifier(std::function<void()>);
    explicit MeterNotifier(std::shared_ptr<detail::NotifierHandle> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<detail::NotifierHandle> handle_;
};

// Starts the detached notifier thread that runs `wake` once per pending notification; fails with the
// operating system's text when the thread cannot start. A wake already running when the last copy goes
// still finishes, so `wake` owns (or shares) whatever it touches.
std::expected<MeterNotifier, std::string> start_meter_notifier(std::function<void()> wake);

inline void notify_meter(const MeterNotifier& notifier) { notifier.notify(); }

}  // namespace tarvel::device
