#pragma once
// Which output device is opened and at which configuration. The standalone asks for the default
// device at its default configuration; a name and a preferred rate serve callers that choose.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "device-core/audio_error.hpp"
#include "device-core/library/output_device.hpp"

namespace tarvel::device {

// The default output device, or the listed device whose name equals `name` byte for byte. A miss
// names up to eight of the devices that are there, so the user can correct the name.
std::expected<std::unique_ptr<OutputDevice>, AudioError> open_default_output_device(
    AudioHost& host, std::optional<std::string_view> name);

// The device's default configuration, moved to the preferred rate when a supported range holds
// it (one with the default's channels and format first).
std::expected<OutputConfig, AudioError> choose_output_config(const OutputDevice& device,
                                                             std::optional<std::uint32_t> preferred_rate);

}  // namespace tarvel::device
