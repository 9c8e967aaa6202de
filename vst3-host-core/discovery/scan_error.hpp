#pragma once
// The error of one probe: the host layer's own errors plus what can go wrong with the child
// process and its reply. A scan turns each into one line for the bundle it concerns.

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

#include "vst3-host-core/error.hpp"

namespace tarvel::vst3host {

// How a child process ended: its exit code, or the signal that killed it.
struct ChildStatus {
    enum class Kind : std::uint8_t { Exited, Signaled };
    Kind kind = Kind::Exited;
    int value = 0;
    friend bool operator==(const ChildStatus&, const ChildStatus&) = default;
};

// "exit code: 3", or "signal: 11 (SEGV)".
[[nodiscard]] std::string display(const ChildStatus& status);
// A time-out with its unit, as "8s", "300ms" or "1.5s".
[[nodiscard]] std::string display_duration(std::chrono::nanoseconds duration);

inline constexpr std::size_t max_probe_reply_bytes = 4 * 1024 * 1024;
inline constexpr std::size_t max_probe_classes = 4096;

// The failures a probe adds to the host layer's own, each with what its text shows.
namespace scan_error {
struct LaunchFailed {
    std::filesystem::path executable;
    std::error_code error;
};
struct Io {
    std::string message;
};
struct ChildExited {
    ChildStatus status;
};
struct TimedOut {
    std::chrono::nanoseconds timeout;
};
struct ReplyTooLarge {};
struct InvalidReply {
    std::string reason;
};
struct InspectionFailed {
    std::string message;
};
}  // namespace scan_error

// One probe's failure; `display()` is the text a scan lists after the bundle's path.
struct ScanError {
    std::variant<scan_error::LaunchFailed, scan_error::Io, scan_error::ChildExited, scan_error::TimedOut,
                 scan_error::ReplyTooLarge, scan_error::InvalidReply, scan_error::InspectionFailed, Vst3HostError>
        value;

    template <class Alternative>
    requires is_variant_alternative < std::remove_cvref_t<Alternative>,
    decltype(value) > ScanError(Alternative alternative) : value(std::move(alternative)) {}

    [[nodiscard]] std::string display() const;
    template <class Alternative>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<Alternative>(value);
    }
};

}  // namespace tarvel::vst3host
