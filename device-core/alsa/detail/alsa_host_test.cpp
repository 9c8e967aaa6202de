// ALSA end to end without a sound card: the "default" PCM is redirected to a file plugin over a
// null device, writing into a FIFO that a reader thread drains. alsa-lib reads its configuration
// once per process, so the redirection is made while the program starts, before any test runs.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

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
float test_signal(std::uint64_t sample) {
    return 1.3f * std::sin(static_cast<float>(sample) * 0.013f);
}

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

        const std::vector<std::uint8_t> want = visit_sample_format(
            format, [&]<SampleFormat F>() { return expected_bytes<SampleType<F>>(samples); });
        EXPECT_EQ(reader.kept(), want);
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
    EXPECT_TRUE(device.error().display().starts_with(
        "audio device error: output device not found: no-such-output"))
        << device.error().display();
}

}  // namespace
}  // namespace tarvel::device

