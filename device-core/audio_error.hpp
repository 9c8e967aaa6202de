#pragma once
// The error of the device layer and of the output engine, and the byte the stream error handler
// leaves for the window thread's poll.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::device {

struct AudioError {
    enum class Kind : std::uint8_t { device, stream, start_timeout };
    Kind kind = Kind::device;
    std::string text;              // device and stream
    std::uint64_t timeout_ms = 0;  // start_timeout

    static AudioError device(std::string text) { return {Kind::device, std::move(text), 0}; }
    static AudioError stream(std::string text) { return {Kind::stream, std::move(text), 0}; }
    static AudioError start_timeout(std::uint64_t ms) { return {Kind::start_timeout, {}, ms}; }

    std::string display() const;
    bool operator==(const AudioError&) const = default;
};

// 0 no error, 1 the device went away, 2 any other backend failure.
enum class StreamErrorKind : std::uint8_t { none = 0, device_unavailable = 1, backend = 2 };

std::optional<std::string_view> stream_error_text(StreamErrorKind kind);

}  // namespace tarvel::device
