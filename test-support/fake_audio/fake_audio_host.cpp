/*
 * Plays scripted streams without sound hardware: a thread per started stream calls the data
 * callback on a memory buffer and logs the outcome. The host hands out devices, a device builds
 * streams, and they share one block with the script, the step budget and the stream logs. In
 * stepped pacing, step adds to the budget, the stream's thread spends one unit per buffer, and the
 * log's callback count tells step when the work is done. The host's mutex guards the budget and
 * the stream list, a log's own mutex its running state.
 */
#include "test-support/fake_audio/fake_audio_host.hpp"

#include <atomic>

#include "test-support/heap/heap_counter.hpp"

namespace tarvel::test_support {

struct FakeAudioHost::Shared {
    FakeHostScript script;
    mutable std::mutex mutex;
    std::condition_variable stepped;
    std::uint64_t step_budget = 0;
    std::vector<std::shared_ptr<FakeStreamLog>> streams;
};

namespace {

class FakeStream final : public device::OutputStream {
public:
    FakeStream(std::shared_ptr<FakeAudioHost::Shared> host, const FakeDeviceScript& script,
               std::shared_ptr<FakeStreamLog> log, device::DataCallback data, device::ErrorCallback error)
        : host_(std::move(host)),
          script_(script),
          log_(std::move(log)),
          data_(std::move(data)),
          error_(std::move(error)) {}

    ~FakeStream() override {
        stop_.store(true);
        host_->stepped.notify_all();
        // thread_ is joinable only once play got past start_error. stopped is set after the join,
        // so whoever sees it knows that no further callback will come.
        if (thread_.joinable()) thread_.join();
        std::lock_guard lock(log_->mutex);
        log_->stopped = true;
        log_->changed.notify_all();
    }

    // May succeed at most once per stream: assigning over a joinable std::thread ends the program.
    // playing is set before the thread starts, so a log with callbacks also shows playing.
    std::expected<void, std::string> play() override {
        if (script_.start_error) return std::unexpected(*script_.start_error);
        {
            std::lock_guard lock(log_->mutex);
            log_->playing = true;
        }
        thread_ = std::thread([this] { run(); });
        return {};
    }

private:
    bool wait_for_turn() {
        if (script_.pacing == FakePacing::real_time) {
            // 480 frames at 48000 Hz give 10000 microseconds. The product is 64 bits wide because
            // above 4294 frames it would overflow 32, and a rate of 0 counts as 1 to avoid
            // dividing by zero.
            const auto period = std::chrono::microseconds(1'000'000ull * log_->buffer_frames /
                                                          std::max<std::uint32_t>(log_->config.sample_rate, 1));
            std::this_thread::sleep_for(period);
            return !stop_.load();
        }
        std::unique_lock lock(host_->mutex);
        host_->stepped.wait(lock, [&] { return stop_.load() || host_->step_budget > 0; });
        if (stop_.load()) return false;
        --host_->step_budget;
        return true;
    }

    void run() {
        // Its destructor runs on both ways out of run, a lost device and a stop, so a waiting step
        // is woken either way.
        struct EndMark {
            FakeStreamLog& log;
            ~EndMark() {
                std::lock_guard lock(log.mutex);
                log.device_thread_ended = true;
                log.changed.notify_all();
            }
        } end_mark{*log_};
        const std::size_t bytes =
            static_cast<std::size_t>(log_->buffer_frames) * log_->config.channels * device::sample_bytes(log_->format);
        // Zeroed once and then reused: bytes that a callback leaves unwritten keep the previous
        // buffer's values.
        std::vector<std::byte> buffer(bytes);
        for (std::uint64_t index = 0; wait_for_turn(); ++index) {
            // An empty optional equals no index, so an unset fault never fires. With a loss at 2,
            // buffers 0 and 1 are logged and the third turn ends the thread after the error
            // callback.
            if (script_.lose_device_at_buffer == index) {
                error_(device::StreamFailure::device_unavailable);
                return;  // a lost device writes no more
            }
            if (script_.backend_error_at_buffer == index) error_(device::StreamFailure::backend);
            // Armed after the error callback and disarmed before the log grows, so those
            // allocations are not counted.
            if (script_.count_in_callbacks) arm_thread_counting();
            data_(buffer);
            if (script_.count_in_callbacks) disarm_thread_counting();
            {
                // One lock covers both updates, so with keep_output on, a reader holding the mutex
                // finds callbacks times the buffer size in bytes.
                std::lock_guard lock(log_->mutex);
                if (script_.keep_output) log_->bytes.insert(log_->bytes.end(), buffer.begin(), buffer.end());
                ++log_->callbacks;
            }
            finish_turn();
        }
    }

    void finish_turn() {
        std::lock_guard lock(log_->mutex);
        log_->changed.notify_all();
    }

    std::shared_ptr<FakeAudioHost::Shared> host_;
    FakeDeviceScript script_;
    std::shared_ptr<FakeStreamLog> log_;
    device::DataCallback data_;
    device::ErrorCallback error_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class FakeDevice final : public device::OutputDevice {
public:
    FakeDevice(std::shared_ptr<FakeAudioHost::Shared> host, std::size_t index)
        : host_(std::move(host)), script_(host_->script.devices.at(index)) {}

    std::expected<std::string, std::string> name() const override {
        if (!script_.name) return std::unexpected(std::string("device name unavailable"));
        return *script_.name;
    }
    std::expected<device::OutputConfig, std::string> default_output_config() const override {
        return script_.default_config;
    }
    std::expected<std::vector<device::SupportedConfigRange>, std::string> supported_output_configs() const override {
        return script_.ranges;
    }

    std::expected<std::unique_ptr<device::OutputStream>, std::string> build_output_stream(
        const device::StreamConfig& config, device::SampleFormat format, device::DataCallback data,
        device::ErrorCallback error) override {
        // The delay comes before the checks, so a refused build is slow too.
        if (script_.build_delay.count() > 0) std::this_thread::sleep_for(script_.build_delay);
        if (script_.build_error) return std::unexpected(*script_.build_error);
        if (config.fixed_buffer_frames && script_.refuse_fixed_buffer) {
            return std::unexpected(std::string("fixed buffer size refused"));
        }
        auto log = std::make_shared<FakeStreamLog>();
        log->config = config;
        log->format = format;
        log->buffer_frames = config.fixed_buffer_frames.value_or(script_.default_buffer_frames);
        {
            std::lock_guard lock(host_->mutex);
            host_->streams.push_back(log);
        }
        return std::make_unique<FakeStream>(host_, script_, log, std::move(data), std::move(error));
    }

private:
    std::shared_ptr<FakeAudioHost::Shared> host_;
    FakeDeviceScript script_;
};

}  // namespace

FakeAudioHost::FakeAudioHost(FakeHostScript script) : shared_(std::make_shared<Shared>()) {
    shared_->script = std::move(script);
}

std::unique_ptr<device::OutputDevice> FakeAudioHost::default_output_device() {
    const auto& index = shared_->script.default_device;
    // An index beyond the list counts as no device, which also covers an empty list with the
    // preset default of 0.
    if (!index || *index >= shared_->script.devices.size()) return nullptr;
    return std::make_unique<FakeDevice>(shared_, *index);
}

std::expected<std::vector<std::unique_ptr<device::OutputDevice>>, std::string> FakeAudioHost::output_devices() {
    if (shared_->script.listing_error) return std::unexpected(*shared_->script.listing_error);
    std::vector<std::unique_ptr<device::OutputDevice>> devices;
    for (std::size_t i = 0; i < shared_->script.devices.size(); ++i) {
        devices.push_back(std::make_unique<FakeDevice>(shared_, i));
    }
    return devices;
}

std::vector<std::shared_ptr<FakeStreamLog>> FakeAudioHost::streams() const {
    // The list is copied, but the logs in it are the live ones: take a log's own mutex to read it
    // while its stream runs.
    std::lock_guard lock(shared_->mutex);
    return shared_->streams;
}

void FakeAudioHost::step(std::size_t buffers) {
    std::shared_ptr<FakeStreamLog> log;
    std::uint64_t target = 0;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->streams.empty()) return;
        log = shared_->streams.back();
        shared_->step_budget += buffers;
    }
    {
        std::lock_guard lock(log->mutex);
        target = log->callbacks + buffers;
    }
    shared_->stepped.notify_all();
    std::unique_lock lock(log->mutex);
    // A lost device or a destroyed stream ends the wait early. After ten seconds step returns as
    // well, without telling the caller, so a test has to check the log's count.
    log->changed.wait_for(lock, std::chrono::seconds(10),
                          [&] { return log->callbacks >= target || log->stopped || log->device_thread_ended; });
}

}  // namespace tarvel::test_support
