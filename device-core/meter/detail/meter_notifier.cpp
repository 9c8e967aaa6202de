#include "device-core/meter/meter_notifier.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "sync-core/thread/thread_name.hpp"

namespace tarvel::device {
namespace detail {

namespace {

constexpr std::uint32_t idle = 0;
constexpr std::uint32_t pending = 1;
constexpr std::uint32_t exiting = 2;

// A futex on the flag itself: the waker needs no lock, so the device thread never waits on one.
void park_while_idle(std::atomic<std::uint32_t>& flag) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&flag), FUTEX_WAIT_PRIVATE, idle, nullptr, nullptr, 0);
}

void unpark(std::atomic<std::uint32_t>& flag) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&flag), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void run_meter_notifier(std::shared_ptr<NotifierFlag> flag, std::function<void()> wake) {
    sync::set_current_thread_name("meter notification");
    for (;;) {
        const std::uint32_t old = flag->value.exchange(idle);
        if (old == pending) {
            wake();
        } else if (old == exiting) {
            return;
        } else {
            park_while_idle(flag->value);  // a spurious wake only starts the next turn
        }
    }
}

}  // namespace

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

struct NotifierHandle {
    std::shared_ptr<NotifierFlag> flag = std::make_shared<NotifierFlag>();
    ~NotifierHandle() {
        flag->value.store(exiting);
        unpark(flag->value);
    }
};

}  // namespace detail

void MeterNotifier::notify() const {
    if (!handle_) return;
    std::atomic<std::uint32_t>& flag = handle_->flag->value;
    // Only the exchange that finds the thread idle wakes it; an exiting thread stays exiting.
    std::uint32_t expected = detail::idle;
    if (flag.compare_exchange_strong(expected, detail::pending)) detail::unpark(flag);
}

std::expected<MeterNotifier, std::string> start_meter_notifier(std::function<void()> wake) {
    auto handle = std::make_shared<detail::NotifierHandle>();
    try {
        std::thread(detail::run_meter_notifier, handle->flag, std::move(wake)).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));
    }
    return MeterNotifier(std::move(handle));
}

}  // namespace tarvel::device
