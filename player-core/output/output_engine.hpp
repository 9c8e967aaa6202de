#pragma once
// The device side of the standalone's output: the state the device thread renders with, handed to
// it once through the EngineSlot, and the stream whose data callback converts each render into the
// device's sample format. Everything the device thread touches exists before the stream is built;
// the thread itself only takes the engine over by one compare-and-swap.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>

#include "device-core/audio_error.hpp"
#include "device-core/callback/buffer.hpp"
#include "device-core/library/output_device.hpp"
#include "device-core/meter/meter_notifier.hpp"
#include "player-core/stream/insert/insert_processor.hpp"
#include "player-core/stream/render/output_level.hpp"
#include "player-core/stream/render/render_engine.hpp"

namespace tarvel::player {

// Declared in reverse order of teardown: the render engine goes first (closing its mailboxes), then
// the insert mailbox is closed, the insert lease parks, and the meter reference goes last.
struct OutputEngine {
    device::MeterNotifier meter;
    std::shared_ptr<OutputLevel> level;
    std::unique_ptr<InsertContext> context;
    sync::MailboxLease<InsertFeedValue> insert;
    sync::MailboxConsumer<InsertFeedValue> inserts;
    RenderEngine render;
    std::uint64_t notify_countdown = 0;
    std::uint32_t sample_rate = 48000;
    float current_gain = 0.0f;
    device::DeviceScratch device;
};

// The one-shot hand-off of the engine to the device thread: the first data callback that wins the
// busy byte takes the engine; every other callback plays silence.
struct EngineSlot {
    std::atomic<std::uint8_t> busy{0};
    std::unique_ptr<OutputEngine> engine;
};

// What the stream's error handler leaves for the window thread's poll.
struct StreamErrorSlot {
    std::atomic<device::StreamErrorKind> kind{device::StreamErrorKind::none};
};

// Renders one chunk: 512-frame blocks with the newest insert, the output gain and peak meter, and
// a meter wake-up about 45 times a second while playing or still audible.
void render_output(OutputEngine& engine, float* left, std::size_t left_frames, float* right, std::size_t right_frames);

// Records a stream failure: a lost device is kind 1, anything else kind 2; a later failure
// overwrites an earlier one.
void record_stream_error(StreamErrorSlot& slot, device::StreamFailure failure);

// Builds the output stream for the device's format, its data callback holding a reference to the
// engine slot and its error handler one to the error slot.
std::expected<std::unique_ptr<device::OutputStream>, device::AudioError> build_output_stream(
    device::OutputDevice& output_device, const device::StreamConfig& config, device::SampleFormat format,
    std::shared_ptr<EngineSlot> engine_slot, std::shared_ptr<StreamErrorSlot> error_slot);

}  // namespace tarvel::player
