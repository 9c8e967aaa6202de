/*
 * Opens the output device on a thread of its own and keeps the stream alive there until it is told
 * to stop. start_output_worker spawns the thread and waits on a startup channel, where the worker
 * sends a suspend and a resume around the engine build and finally a stream setup or an error. A
 * failed send tells the worker that the starter has given up, and it then unwinds by itself. After
 * a successful start the OutputWorker handle owns the thread and the command channel, and its
 * shutdown ends both.
 */
#include "player-core/output/output_worker.hpp"

#include <algorithm>
#include <utility>

#include "device-core/choice/device_choice.hpp"
#include "sync-core/thread/thread_name.hpp"

namespace tarvel::player {
namespace {

constexpr std::string_view worker_thread_name = "audio-core output worker";
const char* const not_awaited = "output startup is no longer being awaited";

using ReadySender = sync::Sender<StartupMessage>;

// False means that the message was not delivered; the callers take this as the sign that nobody
// awaits the start any more, and give up.
bool send_startup_message(ReadySender& ready, StartupMessage message) {
    return ready.send(std::move(message)).has_value();
}

// Can build one engine per feed, since the insert mailbox is moved out of it. The suspend must go
// out before the render engine is made and the resume after it, or the build time would count
// against the starter's budget.
std::expected<std::unique_ptr<OutputEngine>, device::AudioError> build_output_engine(ReadySender& ready,
                                                                                     EngineFeed& feed,
                                                                                     const StreamSetup& setup) {
    if (!send_startup_message(ready, SuspendDeadline{})) {
        return std::unexpected(device::AudioError::stream(not_awaited));
    }
    // The port goes to the starter before any stream exists, so a port received does not yet mean
    // that the output runs. Its sender is then dropped at once; left in the feed, it would live
    // until the worker thread ends.
    auto [port, render] = new_render_engine(feed.part, setup.sample_rate);
    (void)feed.port_sender.send(std::move(port));  // a gone starter gives the port back; it is dropped
    { sync::Sender<AudioPort> released = std::move(feed.port_sender); }
    auto engine = std::make_unique<OutputEngine>();
    engine->meter = feed.meter;
    engine->level = feed.level;
    engine->context = std::make_unique<InsertContext>();
    engine->inserts = std::move(feed.inserts);
    engine->render = std::move(render);
    engine->sample_rate = setup.sample_rate;
    // Begins at the level's target rather than the field's default of 0, so the first render does
    // not start from silence.
    engine->current_gain = feed.level->target_gain();
    if (!send_startup_message(ready, ResumeDeadline{})) {
        return std::unexpected(device::AudioError::stream(not_awaited));
    }
    return engine;
}

struct OpenedStream {
    std::unique_ptr<device::OutputStream> stream;
    StreamSetup setup;
};

// Chooses device, rate and buffer size, builds the engine, and only then the stream, because the
// data callback may take the engine as soon as it runs. Any early return drops what was opened so
// far on this same thread.
std::expected<OpenedStream, device::AudioError> open_output_stream(device::AudioHost& host,
                                                                   const OutputRequest& request, EngineFeed& feed,
                                                                   const std::shared_ptr<StreamErrorSlot>& errors,
                                                                   ReadySender& ready) {
    auto output_device = open_default_output_device(
        host, request.device_name ? std::optional<std::string_view>(*request.device_name) : std::nullopt);
    if (!output_device) return std::unexpected(output_device.error());
    auto device_name = (*output_device)->name();
    // Falls back from the device's own name to the requested one, then to "default"; a failed name
    // lookup does not stop the start.
    const std::string name = device_name ? *device_name : request.device_name.value_or("default");
    auto config = device::choose_output_config(**output_device, request.preferred_rate);
    if (!config) return std::unexpected(config.error());

    const std::uint32_t frames = choose_buffer_frames(request.buffer_frames, config->buffer_size);
    StreamSetup setup{name, config->sample_rate, frames, std::max<std::uint16_t>(config->channels, 1)};
    auto engine = build_output_engine(ready, feed, setup);
    if (!engine) return std::unexpected(engine.error());

    (*engine)->device = device::make_device_scratch(frames, config->channels, config->sample_rate);
    (*engine)->device.promote_pending = request.promote ? 1 : 0;
    // Both stream attempts below share this slot, so the second can use the engine without
    // building it again.
    auto slot = std::make_shared<EngineSlot>();
    slot->engine = std::move(*engine);

    device::StreamConfig fixed{config->channels, config->sample_rate, frames};
    auto stream = build_output_stream(**output_device, fixed, config->format, slot, errors);
    if (!stream) {
        // With no frame count the buffer size is left to the device, for devices that refuse a
        // fixed one. If this fails too, the error carries both reasons.
        device::StreamConfig default_buffer{config->channels, config->sample_rate, std::nullopt};
        auto retried = build_output_stream(**output_device, default_buffer, config->format, slot, errors);
        if (!retried) {
            return std::unexpected(
                device::AudioError::stream("output stream failed with fixed buffer (" + stream.error().display() +
                                           "); default buffer also failed: " + retried.error().display()));
        }
        stream = std::move(retried);
    }
    if (auto played = (*stream)->play(); !played) {
        return std::unexpected(device::AudioError::stream("could not start the output stream: " + played.error()));
    }
    return OpenedStream{std::move(*stream), std::move(setup)};
}

void run_output_worker(std::shared_ptr<device::AudioHost> host, OutputRequest request, EngineFeed feed,
                       ReadySender ready, sync::Receiver<std::monostate> commands,
                       std::shared_ptr<StreamErrorSlot> errors) {
    sync::set_current_thread_name(worker_thread_name);
    auto opened = open_output_stream(*host, request, feed, errors, ready);
    if (!opened) {
        (void)send_startup_message(ready, opened.error());
        return;
    }
    // Sends a copy of the setup, as the opened stream has to stay here until the stop.
    if (!send_startup_message(ready, opened->setup)) return;  // nobody waits: drop the stream
    (void)commands.receive();                                 // a stop command, or every sender gone
    opened->stream.reset();  // stops and joins the device thread; the engine goes with it
}

}  // namespace

// The device's range has the last word, even below 16. A request of 256 against a range given as
// 1024 and 512 becomes 512; a request of 20000 becomes 16384, then 1024.
std::uint32_t choose_buffer_frames(std::uint32_t requested, std::optional<device::BufferSizeRange> range) {
    std::uint32_t frames = requested == 0 ? 512 : std::clamp<std::uint32_t>(requested, 16, 16384);
    if (!range) return frames;
    const std::uint32_t hi = std::max(range->min_frames, range->max_frames);
    // At least 1, so the result is never 0, even for a range of 0 and 0; there the upper end is
    // ignored as well and the request stands.
    const std::uint32_t lo = std::max<std::uint32_t>(std::min(range->min_frames, range->max_frames), 1);
    if (hi != 0) frames = std::min(frames, hi);
    return std::max(frames, lo);
}

std::variant<device::AudioError, StreamSetup, ReadyWait> wait_for_stream_ready(sync::Receiver<StartupMessage>& ready,
                                                                               std::chrono::milliseconds budget) {
    using Clock = std::chrono::steady_clock;
    // Only time spent in timed waits is charged. If the suspend arrives after 300 ms of a 5000 ms
    // budget, 4700 ms are left after the resume, however long the build took.
    auto remaining = std::chrono::duration_cast<Clock::duration>(budget);
    bool suspended = false;
    for (;;) {
        std::optional<StartupMessage> message;
        if (suspended) {
            // No time limit here: this wait ends with a message or when the worker's sender is
            // gone.
            message = ready.receive();
            if (!message) return ReadyWait::closed;
        } else {
            const auto started = Clock::now();
            sync::Received<StartupMessage> received = ready.receive_for(remaining);
            if (received.status == sync::ReceiveStatus::timed_out) return ReadyWait::timed_out;
            if (received.status != sync::ReceiveStatus::value) return ReadyWait::closed;
            // Clamped at zero, because a message may arrive slightly after the remaining time has
            // passed.
            remaining = std::max(remaining - (Clock::now() - started), Clock::duration::zero());
            message = std::move(received.value);
        }
        if (std::holds_alternative<SuspendDeadline>(*message)) {
            suspended = true;
        } else if (std::holds_alternative<ResumeDeadline>(*message)) {
            suspended = false;
        } else if (auto* error = std::get_if<device::AudioError>(&*message)) {
            return *error;
        } else {
            return std::get<StreamSetup>(*message);
        }
    }
}

OutputWorker::OutputWorker(sync::Sender<std::monostate> commands, StreamSetup setup,
                           std::shared_ptr<StreamErrorSlot> errors, std::thread thread)
    : commands_(std::move(commands)),
      setup_(std::move(setup)),
      errors_(std::move(errors)),
      thread_(std::move(thread)) {}

// A moved-from optional would still hold a sender, so exchange empties it. With the thread moved
// out as well, the source's destructor sends and joins nothing. Its errors_ is null, so
// stream_error() must not be called on it.
OutputWorker::OutputWorker(OutputWorker&& other) noexcept
    : commands_(std::exchange(other.commands_, std::nullopt)),
      setup_(std::move(other.setup_)),
      errors_(std::move(other.errors_)),
      thread_(std::move(other.thread_)) {}

OutputWorker& OutputWorker::operator=(OutputWorker&& other) noexcept {
    if (this != &other) {
        // The old worker must be joined first: assigning over a joinable std::thread ends the
        // program. The self-check keeps a self-assignment from stopping a running worker.
        shutdown();
        commands_ = std::exchange(other.commands_, std::nullopt);
        setup_ = std::move(other.setup_);
        errors_ = std::move(other.errors_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

OutputWorker::~OutputWorker() { shutdown(); }

// The stop goes out before the join, since the worker sleeps in receive() and the join would
// otherwise never return. A failed send means it has already ended. A second call does nothing.
void OutputWorker::shutdown() {
    if (commands_) (void)commands_->send(std::monostate{});
    if (thread_.joinable()) thread_.join();
    commands_.reset();
}

std::expected<OutputWorker, device::AudioError> start_output_worker(std::shared_ptr<device::AudioHost> host,
                                                                    OutputRequest request, EngineFeed feed,
                                                                    OutputTimings timings) {
    auto [ready_sender, ready_receiver] = sync::make_channel<StartupMessage>(0);
    auto [command_sender, command_receiver] = sync::make_channel<std::monostate>(std::nullopt);
    auto errors = std::make_shared<StreamErrorSlot>();
    std::thread thread;
    try {
        // The error slot is copied, not moved, because the returned handle reads the same slot
        // that the stream writes.
        thread = std::thread(run_output_worker, std::move(host), std::move(request), std::move(feed),
                             std::move(ready_sender), std::move(command_receiver), errors);
    } catch (const std::system_error& failure) {
        return std::unexpected(
            device::AudioError::stream(std::string("could not spawn output worker: ") + failure.what()));
    }
    auto outcome = wait_for_stream_ready(ready_receiver, timings.start_budget);
    if (auto* setup = std::get_if<StreamSetup>(&outcome)) {
        return OutputWorker(std::move(command_sender), std::move(*setup), std::move(errors), std::move(thread));
    }
    if (auto* error = std::get_if<device::AudioError>(&outcome)) {
        // The error was the worker's last message, so this join waits just for its cleanup. Each
        // path must join, detach or hand on the thread, as destroying a joinable one ends the
        // program.
        thread.join();
        return std::unexpected(*error);
    }
    if (std::get<ReadyWait>(outcome) == ReadyWait::timed_out) {
        // Joining could block for as long as the device call the worker may be stuck in. The
        // receiver is dropped on return, so its next send fails and it leaves.
        thread.detach();  // it ends by itself at its next hand-shake, which nobody receives
        return std::unexpected(
            device::AudioError::start_timeout(static_cast<std::uint64_t>(timings.start_budget.count())));
    }
    // The channel closed without a final message, so the worker is already on its way out.
    thread.join();
    return std::unexpected(device::AudioError::stream("output worker exited before the stream became ready"));
}

}  // namespace tarvel::player
