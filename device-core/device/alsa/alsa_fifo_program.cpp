// ALSA end to end without a sound card: the "default" PCM is redirected to a file plugin over a
// null device, writing into a FIFO that a reader thread drains. alsa-lib reads its configuration
// once per process, so this program sets XDG_CONFIG_HOME before its first ALSA call.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "device-core/device/alsa/alsa_host.hpp"
#include "device-core/device/callback/buffer.hpp"
#include "device-core/device/choice/device_choice.hpp"

namespace tarvel::device {
namespace {

namespace fs = std::filesystem;

fs::path config_home;

fs::path fifo_path() { return config_home / "out.fifo"; }

// Keeps the first `keep` bytes read from the FIFO and drains the rest to end of file, which paces
// the writer (the file plugin has no clock of its own).
class FifoReader {
public:
    explicit FifoReader(std::size_t keep) : keep_(keep) {
        thread_ = std::thread([this] { run(); });
    }
    ~FifoReader() {
        if (thread_.joinable()) thread_.join();
    }
    bool wait_for_bytes() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return kept_.size() >= keep_; });
    }
    std::vector<std::uint8_t> kept() {
        std::lock_guard lock(mutex_);
        return kept_;
    }

private:
    void run() {
        const int fd = ::open(fifo_path().c_str(), O_RDONLY);
        if (fd < 0) return;
        std::uint8_t chunk[4096];
        ssize_t got = 0;
        while ((got = ::read(fd, chunk, sizeof chunk)) > 0) {
            std::lock_guard lock(mutex_);
            const std::size_t wanted = keep_ - std::min(keep_, kept_.size());
            kept_.insert(kept_.end(), chunk, chunk + std::min<std::size_t>(wanted, got));
            changed_.notify_all();
        }
        ::close(fd);
    }

    std::size_t keep_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> kept_;
    std::thread thread_;
};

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
        fs::remove(fifo_path());
        ASSERT_EQ(::mkfifo(fifo_path().c_str(), 0600), 0);
        const std::size_t samples = 2 * 4096;
        const std::size_t bytes = samples * sample_bytes(format);
        FifoReader reader(bytes);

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

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    tarvel::device::config_home = fs::temp_directory_path() / ("tarvel-alsa-" + std::to_string(::getpid()));
    fs::create_directories(tarvel::device::config_home / "alsa");
    std::ofstream(tarvel::device::config_home / "alsa" / "asoundrc")
        << "pcm.!default { type file slave.pcm null file \""
        << (tarvel::device::config_home / "out.fifo").string() << "\" format raw }\n";
    ::setenv("XDG_CONFIG_HOME", tarvel::device::config_home.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fs::remove_all(tarvel::device::config_home);
    return result;
}
