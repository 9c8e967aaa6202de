#pragma once
// A scripted audio output library for tests: devices with chosen names, configurations and faults,
// and streams whose device thread is either paced in real time or stepped by the test, keeping
// every byte the data callback wrote. CI has no sound card; this is how the device layer and the
// output engine meet a "device" there.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device-core/library/output_device.hpp"

namespace tarvel::test_support {

enum class FakePacing : std::uint8_t { real_time, stepped };

struct FakeDeviceScript {
    std::optional<std::string> name = "fake output";  // none: the name cannot be read
    std::expected<device::OutputConfig, std::string> default_config =
        device::OutputConfig{48000, 2, device::SampleFormat::f32, device::BufferSizeRange{16, 4096}};
    std::expected<std::vector<device::SupportedConfigRange>, std::string> ranges =
        std::vector<device::SupportedConfigRange>{};
    bool refuse_fixed_buffer = false;
    std::optional<std::string> build_error;
    std::optional<std::string> start_error;
    std::chrono::milliseconds build_delay{0};
    // Faults reported by the device thread before the callback of this buffer index (0-based).
    std::optional<std::uint64_t> lose_device_at_buffer;
    std::optional<std::uint64_t> backend_error_at_buffer;
    FakePacing pacing = FakePacing::stepped;
    // Frames per callback when the stream uses the default buffer.
    std::uint32_t default_buffer_frames = 480;
    // Arms the heap and lock counters of test-support-heap around each data callback only.
    bool count_in_callbacks = false;
    // Off for long runs that never read FakeStreamLog::bytes (a benchmark's memory figure would count it).
    bool keep_output = true;
};

// What one built stream saw; shared with the test, which may read it while the stream runs.
struct FakeStreamLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::byte> bytes;
    std::uint64_t callbacks = 0;
    std::uint32_t buffer_frames = 0;
    device::StreamConfig config;
    device::SampleFormat format = device::SampleFormat::f32;
    bool playing = false;
    bool stopped = false;
    bool device_thread_ended = false;
};

struct FakeHostScript {
    std::vector<FakeDeviceScript> devices;
    std::optional<std::size_t> default_device = 0;
    std::optional<std::string> listing_error;
};

class FakeAudioHost final : public device::AudioHost {
public:
    explicit FakeAudioHost(FakeHostScript script);

    std::unique_ptr<device::OutputDevice> default_output_device() override;
    std::expected<std::vector<std::unique_ptr<device::OutputDevice>>, std::string> output_devices() override;

    // Every stream built so far, in order (refused builds leave no entry).
    std::vector<std::shared_ptr<FakeStreamLog>> streams() const;
    // Stepped streams: run `buffers` more callbacks on the newest playing stream and wait for them.
    void step(std::size_t buffers);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace tarvel::test_support
