/*
 * Picks the output device and then the configuration to run it at. Opening goes either to the
 * host's default device or through the device list by name, and a miss collects the names it
 * passed for the error text. Choosing a configuration starts from the device's default and leaves
 * it only when a supported range holds the preferred rate. A failure to read the default is an
 * error, while a failure to read the ranges is not.
 */
#include "device-core/choice/device_choice.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace tarvel::device {
namespace {

constexpr std::size_t listed_names_limit = 8;

// The list is empty when there are no devices or when none of them has a readable name; the
// message then ends after the requested name.
AudioError not_found(std::string_view name, const std::vector<std::string>& seen) {
    if (seen.empty()) return AudioError::device(fmt::format("output device not found: {}", name));
    return AudioError::device(
        fmt::format("output device not found: {}; available output devices: {}", name, fmt::join(seen, ", ")));
}

// Narrows a range to one rate; channels, format and buffer sizes come from the range, not from the
// device's default.
OutputConfig at_rate(const SupportedConfigRange& range, std::uint32_t rate) {
    return {rate, range.channels, range.format, range.buffer_size};
}

}  // namespace

std::expected<std::unique_ptr<OutputDevice>, AudioError> open_default_output_device(
    AudioHost& host, std::optional<std::string_view> name) {
    if (!name) {
        std::unique_ptr<OutputDevice> device = host.default_output_device();
        if (!device) return std::unexpected(AudioError::device("no default output device available"));
        return device;
    }
    auto devices = host.output_devices();
    if (!devices) {
        return std::unexpected(AudioError::device("could not enumerate output devices: " + devices.error()));
    }
    std::vector<std::string> seen;
    for (std::unique_ptr<OutputDevice>& device : *devices) {
        auto device_name = device->name();
        if (!device_name) continue;  // an unreadable name is neither matched nor listed
        // The first match wins when names repeat. The element is moved out of the list, and the
        // other devices are destroyed with it on return.
        if (*device_name == *name) return std::move(device);
        // The limit only shortens the error text; a device after the eighth is still compared and
        // can be opened.
        if (seen.size() < listed_names_limit) seen.push_back(std::move(*device_name));
    }
    return std::unexpected(not_found(*name, seen));
}

std::expected<OutputConfig, AudioError> choose_output_config(const OutputDevice& device,
                                                             std::optional<std::uint32_t> preferred_rate) {
    auto default_config = device.default_output_config();
    if (!default_config) {
        return std::unexpected(
            AudioError::device("could not read the default output format: " + default_config.error()));
    }
    // Returns before the ranges are queried, so the default rate is accepted even if no range
    // lists it.
    if (!preferred_rate || default_config->sample_rate == *preferred_rate) return *default_config;
    auto ranges = device.supported_output_configs();
    if (!ranges) return *default_config;
    // Points into *ranges, which stays alive and unchanged until the function returns.
    const SupportedConfigRange* fallback = nullptr;
    for (const SupportedConfigRange& range : *ranges) {
        // Both ends count as inside: 44100 fits a range of 8000 to 44100.
        if (range.min_sample_rate > *preferred_rate || *preferred_rate > range.max_sample_rate) continue;
        if (range.channels == default_config->channels && range.format == default_config->format) {
            return at_rate(range, *preferred_rate);
        }
        // Keeps only the first range that holds the rate, while the loop goes on looking for one
        // with the default's channels and format.
        if (fallback == nullptr) fallback = &range;
    }
    if (fallback != nullptr) return at_rate(*fallback, *preferred_rate);
    return *default_config;
}

}  // namespace tarvel::device
