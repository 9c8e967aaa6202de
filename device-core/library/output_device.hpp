#pragma once
// The audio output device library as the rest of the program sees it: a host with a default output
// device and a device list, devices with names and configurations, and output streams whose data
// callback runs on a device thread of the backend. Two backends implement it: ALSA for the product
// and a scripted fake for tests. Results carry the library's own error texts, which the device
// layer embeds after its prefixes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device-core/callback/sample_format.hpp"

namespace tarvel::device {

struct BufferSizeRange {
    std::uint32_t min_frames = 0;
    std::uint32_t max_frames = 0;
    bool operator==(const BufferSizeRange&) const = default;
};

// The configuration chosen for a device; the buffer-size range is absent when the device does not
// report one.
struct OutputConfig {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::f32;
    std::optional<BufferSizeRange> buffer_size;
    bool operator==(const OutputConfig&) const = default;
};

// One supported configuration range of a device.
struct SupportedConfigRange {
    std::uint32_t min_sample_rate = 0;
    std::uint32_t max_sample_rate = 0;
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::f32;
    std::optional<BufferSizeRange> buffer_size;
};

// What a stream is built with: the device's channels and rate, and either the device's default
// buffer or a fixed number of frames per callback.
struct StreamConfig {
    std::uint16_t channels = 2;
    std::uint32_t sample_rate = 48000;
    std::optional<std::uint32_t> fixed_buffer_frames;
};

// Why a running stream failed. The backend's own text is not kept: the application only tells a
// lost device from any other failure.
enum class StreamFailure : std::uint8_t { device_unavailable, backend };

// Called on the device thread with a buffer of interleaved samples of the stream's format.
using DataCallback = std::function<void(std::span<std::byte> samples)>;
using ErrorCallback = std::function<void(StreamFailure failure)>;

// A built output stream. Dropping it stops the device thread: no callback runs after the
// destructor returns.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual std::expected<void, std::string> play() = 0;
};

class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    virtual std::expected<std::string, std::string> name() const = 0;
    virtual std::expected<OutputConfig, std::string> default_output_config() const = 0;
    virtual std::expected<std::vector<SupportedConfigRange>, std::string> supported_output_configs() const = 0;
    virtual std::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(const StreamConfig& config,
                                                                                          SampleFormat format,
                                                                                          DataCallback data,
                                                                                          ErrorCallback error) = 0;
};

class AudioHost {
public:
    virtual ~AudioHost() = default;
    virtual std::unique_ptr<OutputDevice> default_output_device() = 0;
    // Every device that offers at least one output configuration, in the library's order.
    virtual std::expected<std::vector<std::unique_ptr<OutputDevice>>, std::string> output_devices() = 0;
};

}  // namespace tarvel::device
