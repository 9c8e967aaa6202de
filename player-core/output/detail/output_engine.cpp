/*
 * Fills the device's buffers with audio and builds the stream that asks for them. Data callbacks
 * go through OutputCallback, which takes the engine out of the shared slot once and then has
 * render_output write left and right floats for conversion to the device's format. render_output
 * cuts its chunk into blocks, runs the current insert over each rendered block, then applies the
 * gain to the whole chunk and decides on a meter wake-up. The engine must be in its slot before
 * callbacks run: the busy byte is never set back, so a callback that won an empty slot would stay
 * silent for good.
 */
#include "player-core/output/output_engine.hpp"

#include <algorithm>

#include "device-core/promotion/priority.hpp"

namespace tarvel::player {
namespace {

constexpr std::size_t block_frames = 512;
constexpr float audible_peak = 0.0005f;

// Keeps the current insert in engine.insert between blocks. An empty mailbox means no change,
// while a published value without a processor replaces the lease and leaves the engine to render
// alone.
void render_block(OutputEngine& engine, const HostTransport& transport, float* left, std::size_t nl, float* right,
                  std::size_t nr) {
    sync::MailboxLease<InsertFeedValue> newest = engine.inserts.take_newest();
    bool arrived = false;
    if (!newest.empty()) {
        engine.insert = std::move(newest);  // the old processor parks for its producer to free
        arrived = true;
    }
    InsertProcessor* processor = engine.insert.empty() ? nullptr : engine.insert->processor.get();
    if (processor == nullptr) {
        render_engine_block(engine.render, transport, left, nl, right, nr, true, engine.context.get(),
                            InsertMode::none);
        return;
    }
    // The mode is arrived just for the block that took the new lease, then running. The engine
    // renders first because the processor works on the same left and right buffers.
    render_engine_block(engine.render, transport, left, nl, right, nr, true, engine.context.get(),
                        arrived ? InsertMode::arrived : InsertMode::running);
    // A failing processor leaves the block as the engine rendered it.
    (void)processor->process_insert_block(*engine.context, left, nl, right, nr);
}

}  // namespace

void render_output(OutputEngine& engine, float* left, std::size_t left_frames, float* right, std::size_t right_frames) {
    // Read once, so that every block of this chunk and the wake-up decision below see the same
    // playing state.
    const bool playing = engine.level->playing();
    const HostTransport transport{std::nullopt, std::nullopt, playing};
    if (right_frames > 0) {
        // Both block counts round up, and the smaller one wins: 1000 frames on each side give 1511
        // / 512 = 2 blocks, of 512 and 488 frames.
        const std::size_t blocks =
            std::min((right_frames + block_frames - 1) / block_frames, (left_frames + block_frames - 1) / block_frames);
        for (std::size_t i = 0; i < blocks; ++i) {
            const std::size_t start = i * block_frames;
            const std::size_t nl = std::min(block_frames, left_frames - std::min(left_frames, start));
            const std::size_t nr = std::min(block_frames, right_frames - std::min(right_frames, start));
            render_block(engine, transport, left + start, nl, right + start, nr);
        }
    }
    // Runs after the inserts, so their output is scaled too, and outside the right_frames test, so
    // the peak still decays when no block was rendered.
    apply_output_gain(*engine.level, left, left_frames, right, right_frames, engine.current_gain, engine.sample_rate);
    // Counts down in left frames. At 48000 Hz it restarts from 1066, so with 256-frame chunks it
    // goes 810, 554, 298, 42 and the fifth chunk wakes the meter.
    const std::uint64_t before = engine.notify_countdown;
    engine.notify_countdown = before > left_frames ? before - left_frames : 0;
    if (before > left_frames) return;
    // Leaves the countdown at 0 while stopped and quiet, so the first audible or playing chunk
    // wakes the meter at once. The negated comparison also counts a NaN peak as quiet.
    if (!playing && !(engine.level->peak() > audible_peak)) return;
    engine.notify_countdown = engine.sample_rate / 45;
    engine.meter.notify();
}

// Relaxed order is enough because the kind is the whole message; no other data is published with
// it.
void record_stream_error(StreamErrorSlot& slot, device::StreamFailure failure) {
    slot.kind.store(failure == device::StreamFailure::device_unavailable ? device::StreamErrorKind::device_unavailable
                                                                         : device::StreamErrorKind::backend,
                    std::memory_order_relaxed);
}

namespace {

// The data callback of one stream: silence until it has won the engine, then the engine's render
// in the device's format. It owns the engine from the take-over until the stream is dropped.
template <device::SampleFormat Format>
class OutputCallback {
public:
    using Sample = device::SampleType<Format>;

    explicit OutputCallback(std::shared_ptr<EngineSlot> slot) : slot_(std::move(slot)) {}

    void operator()(std::span<std::byte> bytes) {
        const std::span<Sample> samples(reinterpret_cast<Sample*>(bytes.data()), bytes.size() / sizeof(Sample));
        if (!engine_) take_over();
        if (!engine_) {
            device::fill_silence(samples);
            return;
        }
        OutputEngine& engine = *engine_;
        device::fill_device_buffer<Sample>(
            samples, engine.device,
            [&engine](float* left, float* right, std::size_t frames) {
                render_output(engine, left, frames, right, frames);
            },
            [](std::uint32_t frames, std::uint32_t rate) { device::promote_audio_thread(frames, rate); });
    }

private:
    void take_over() {
        std::uint8_t expected = 0;
        // The exchange lets one callback alone move the engine out, without a lock on the device
        // thread. A loser finds engine_ still null and plays silence.
        if (slot_->busy.compare_exchange_strong(expected, 1)) engine_ = std::move(slot_->engine);
    }

    std::shared_ptr<EngineSlot> slot_;
    std::unique_ptr<OutputEngine> engine_;
};

}  // namespace

std::expected<std::unique_ptr<device::OutputStream>, device::AudioError> build_output_stream(
    device::OutputDevice& output_device, const device::StreamConfig& config, device::SampleFormat format,
    std::shared_ptr<EngineSlot> engine_slot, std::shared_ptr<StreamErrorSlot> error_slot) {
    // Turns the run-time format into a template argument, so the sample type is fixed once here
    // and not chosen per callback. The slot pointer is copied, which lets a caller try again with
    // the same slot.
    device::DataCallback data = device::visit_sample_format(format, [&]<device::SampleFormat F>() {
        // std::function needs a copyable callable; the callback is moved in once and never copied.
        return device::DataCallback([callback = std::make_shared<OutputCallback<F>>(engine_slot)](
                                        std::span<std::byte> bytes) { (*callback)(bytes); });
    });
    device::ErrorCallback error = [error_slot](device::StreamFailure failure) {
        record_stream_error(*error_slot, failure);
    };
    auto stream = output_device.build_output_stream(config, format, std::move(data), std::move(error));
    if (!stream) return std::unexpected(device::AudioError::stream(stream.error()));
    return std::move(*stream);
}

}  // namespace tarvel::player
