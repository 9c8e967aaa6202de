/*
 * Turns the device layer's error values into messages for the user. Device and stream errors put a
 * prefix before the text they carry, while a start timeout builds its message from the
 * milliseconds alone and ignores that text.
 */
#include "device-core/audio_error.hpp"

#include <fmt/format.h>

namespace tarvel::device {

std::string AudioError::display() const {
    switch (kind) {
        case Kind::device:
            return "audio device error: " + text;
        case Kind::stream:
            return "audio stream error: " + text;
        case Kind::start_timeout:
            return fmt::format("audio stream start timed out after {} ms", timeout_ms);
    }
    return text;
}

// The views refer to string literals, so they stay valid for the whole run. An empty optional
// means there is nothing to report.
std::optional<std::string_view> stream_error_text(StreamErrorKind kind) {
    switch (kind) {
        case StreamErrorKind::none:
            return std::nullopt;
        case StreamErrorKind::device_unavailable:
            return "audio output device is no longer available";
        case StreamErrorKind::backend:
            return "audio output backend reported a stream error";
    }
    return std::nullopt;
}

}  // namespace tarvel::device
