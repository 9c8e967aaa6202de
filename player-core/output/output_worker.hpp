#pragma once
// The "audio-core output worker": it opens the device, builds the output engine (sending the new
// render engine's port back to the starter), creates and starts the stream, reports readiness and
// then only waits to be told to stop. The stream is made, played and dropped on this one thread.
// The starter's 5-second budget is paused while the render engine is built.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "device-core/audio_error.hpp"
#include "device-core/library/output_device.hpp"
#include "device-core/meter/meter_notifier.hpp"
#include "player-core/output/output_engine.hpp"
#include "sync-core/channel/bounded/channel.hpp"

namespace tarvel::player {

struct OutputRequest {
    std::optional<std::string> device_name;
    std::optional<std::uint32_t> preferred_rate;
    std::uint32_t buffer_frames = 256;  // 0 asks for 512
    bool promote = true;
};

// What the worker needs to build the engine. Dropping it unused closes the insert mailbox.
struct EngineFeed {
    sync::Sender<AudioPort> port_sender;
    sync::MailboxConsumer<InsertFeedValue> inserts;
    std::shared_ptr<OutputLevel> level;
    device::MeterNotifier meter;
    PartRole part = PartRole::Drums;
};

struct StreamSetup {
    std::string device_name;
    std::uint32_t sample_rate = 0;
    std::uint32_t buffer_frames = 0;
    std::uint16_t channels = 1;
};

struct SuspendDeadline {};
struct ResumeDeadline {};
using StartupMessage = std::variant<SuspendDeadline, ResumeDeadline, device::AudioError, StreamSetup>;

// The buffer size asked of the device: the request clamped to 16..=16384 (0 gives 512), then into
// the device's range when it reports one (ends in either order).
std::uint32_t choose_buffer_frames(std::uint32_t requested, std::optional<device::BufferSizeRange> range);

enum class ReadyWait : std::uint8_t { timed_out, closed };

// Waits for the worker's final message within `budget`, not counting the time between a suspend
// and a resume.
std::variant<device::AudioError, StreamSetup, ReadyWait> wait_for_stream_ready(sync::Receiver<StartupMessage>& ready,
                                                                               std::chrono::milliseconds budget);

class OutputWorker {
public:
    OutputWorker(sync::Sender<std::monostate> commands, StreamSetup setup, std::shared_ptr<StreamErrorSlot> errors,
                 std::thread thread);
    OutputWorker(OutputWorker&& other) noexcept;
    OutputWorker& operator=(OutputWorker&&) noexcept;
    ~OutputWorker();

    const StreamSetup& setup() const { return setup_; }
    device::StreamErrorKind stream_error() const { return errors_->kind.load(std::memory_order_relaxed); }
    // Tells the worker to stop and joins it: on return the stream and the engine are gone.
    void shutdown();

private:
    std::optional<sync::Sender<std::monostate>> commands_;
    StreamSetup setup_;
    std::shared_ptr<StreamErrorSlot> errors_;
    std::thread thread_;
};

struct OutputTimings {
    std::chrono::milliseconds start_budget{5000};
};

// Starts the worker on `host` and waits until its stream plays, fails or the budget runs out.
std::expected<OutputWorker, device::AudioError> start_output_worker(std::shared_ptr<device::AudioHost> host,
                                                                    OutputRequest request, EngineFeed feed,
                                                                    OutputTimings timings = {});

}  // namespace tarvel::player
