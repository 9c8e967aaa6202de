// ALSA end to end without a sound card: the "default" PCM is redirected to a file plugin over a
// null device, writing into a FIFO that a reader thread drains. alsa-lib reads its configuration
// once per process, so the redirection is made while the program starts, before any test runs.

#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "device-core/alsa/alsa_host.hpp"
#include "device-core/callback/buffer.hpp"
#include "device-core/choice/device_choice.hpp"
#include "test-support/alsa_fifo/alsa_fifo.hpp"

namespace tarvel::device {
namespace {

namespace fs = std::filesystem;

// Made during static initialisation, before the first ALSA call of any test in this program.
const test_support::RedirectedPcm redirected_pcm;
const fs::path& config_home = redirected_pcm.folder;

fs::path fifo_path() { return config_home / "out.fifo"; }

using test_support::FifoReader;

// A deterministic signal beyond full scale at times, so clamping shows in every format.
float test_signal(std::uint64_t sample) { return 1.3f * std::sin(static_cast<float>(sample) * 0.013f); }

template <typename Sample>
std::vector<std::uint8_t> expected_bytes(std::size_t samples) {
    std::vector<std::uint8_t> bytes(samples * sizeof(Sample));
    for (std::size_t k = 0; k < samples; ++k) {
        const Sample value = convert_sample<Sample>(test_signal(k));
        std::memcpy(bytes.data() + k * sizeof(Sample), &value, sizeof(Sample));
    }
    return bytes;
}

TEST(AlsaOutput, EveryAlsaFormatWritesTheConvertedSamples) {
    for (SampleFormat format : all_sample_formats) {
        if (format == SampleFormat::s64 || format == SampleFormat::u64) continue;  // not in ALSA
        SCOPED_TRACE(sample_format_name(format));
        const std::size_t samples = 2 * 4096;
        const std::size_t bytes = samples * sample_bytes(format);
        FifoReader reader(fifo_path(), bytes);

        auto host = make_alsa_host();
        auto device = open_default_output_device(*host, std::nullopt);
        ASSERT_TRUE(device) << device.error().display();
        std::uint64_t next = 0;
        DataCallback fill = [format, &next](std::span<std::byte> buffer) {
            visit_sample_format(format, [&]<SampleFormat F>() {
                using Sample = SampleType<F>;
                auto* out = reinterpret_cast<Sample*>(buffer.data());
                for (std::size_t k = 0; k < buffer.size() / sizeof(Sample); ++k) {
                    out[k] = convert_sample<Sample>(test_signal(next++));
                }
            });
        };
        auto stream = (*device)->build_output_stream({2, 48000, 256}, format, fill, [](StreamFailure) {});
        ASSERT_TRUE(stream) << stream.error();
        ASSERT_TRUE((*stream)->play());
        ASSERT_TRUE(reader.wait_for_bytes());
        stream->reset();  // closing the PCM closes the FIFO: the reader sees end of file

        const std::vector<std::uint8_t> want =
            visit_sample_format(format, [&]<SampleFormat F>() { return expected_bytes<SampleType<F>>(samples); });
        EXPECT_EQ(reader.kept(), want);
    }
}

// ALSA's "null" PCM takes every frame at once and never makes the device thread wait, so the thread
// must keep to the clock itself: ask for audio at about the rate, not as fast as the processor can,
// and leave the core idle between periods. The bounds hold on a slow or loaded machine: what may be
// asked for is capped by the clock, and load can only lower the thread's share of a core. The share
// is taken once a second of audio has been asked for, past the lead a device may be given at once.
TEST(AlsaOutput, ADeviceThatNeverWaitsIsFedAtTheRateWithoutSpinning) {
    constexpr std::uint32_t rate = 48000;
    for (const std::optional<std::uint32_t> fixed_frames :
         {std::optional<std::uint32_t>(256), std::optional<std::uint32_t>()}) {
        SCOPED_TRACE(fixed_frames ? "256 frames a period" : "the device's own period");
        auto host = make_alsa_host();
        auto device = open_default_output_device(*host, "null");
        ASSERT_TRUE(device) << device.error().display();
        // Written by the device thread only; read once the stream, and so the thread, is gone.
        struct Times {
            bool taking = false;
            timespec first_cpu{}, last_cpu{};
            std::chrono::steady_clock::time_point first_wall, last_wall;
        } times;
        std::atomic<std::uint64_t> frames{0};
        const DataCallback fill = [&](std::span<std::byte> buffer) {
            timespec cpu{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            const auto now = std::chrono::steady_clock::now();
            if (!times.taking && frames.load() >= rate) {
                times.taking = true;
                times.first_cpu = cpu;
                times.first_wall = now;
            }
            times.last_cpu = cpu;
            times.last_wall = now;
            std::memset(buffer.data(), 0, buffer.size());
            frames += buffer.size() / (2 * sizeof(float));
        };
        auto stream =
            (*device)->build_output_stream({2, rate, fixed_frames}, SampleFormat::f32, fill, [](StreamFailure) {});
        ASSERT_TRUE(stream) << stream.error();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE((*stream)->play());
        const auto deadline = start + std::chrono::seconds(10);
        while (frames.load() < rate * 3 / 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::uint64_t fed = frames.load();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stream->reset();

        ASSERT_GE(fed, rate * 3 / 2) << "the device thread stopped asking for audio";
        // Half a second of audio may run ahead of the clock; a spinning thread runs many seconds ahead.
        EXPECT_LE(static_cast<double>(fed), 1.25 * rate * elapsed + rate) << fed << " frames in " << elapsed << " s";
        const auto seconds = [](timespec t) {
            return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
        };
        const double cpu = seconds(times.last_cpu) - seconds(times.first_cpu);
        const double wall = std::chrono::duration<double>(times.last_wall - times.first_wall).count();
        EXPECT_LT(cpu, 0.5 * wall) << "the device thread used " << cpu << " s of processor time in " << wall << " s";
        RecordProperty("device_thread_cpu_share", std::to_string(cpu / wall));
    }
}

TEST(AlsaOutput, DefaultConfigurationOfTheRedirectedDevice) {
    auto host = make_alsa_host();
    auto device = open_default_output_device(*host, std::nullopt);
    ASSERT_TRUE(device) << device.error().display();
    auto config = choose_output_config(**device, std::nullopt);
    ASSERT_TRUE(config) << config.error().display();
    EXPECT_EQ(config->sample_rate, 48000u);
    EXPECT_EQ(config->channels, 2u);
    EXPECT_EQ(config->format, SampleFormat::f32);
}

TEST(AlsaOutput, ANamedDeviceThatIsNotThereListsTheOnesThatAre) {
    auto host = make_alsa_host();
    auto device = open_default_output_device(*host, "no-such-output");
    ASSERT_FALSE(device);
    EXPECT_TRUE(device.error().display().starts_with("audio device error: output device not found: no-such-output"))
        << device.error().display();
}

}  // namespace
}  // namespace tarvel::device
