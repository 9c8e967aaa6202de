#pragma once
// The audio side of the plug-in object: the processor that setupProcessing builds around a fresh
// renderer, and the process call that renders the prepared part into the host's buffers in time
// with the host's tempo, position and transport, ramps the Volume parameter sample-accurately and
// sends the notes it plays to the host's event output. Real-time code: it allocates, frees, locks
// (beyond one try) and throws nothing.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "player-core/stream/hands.hpp"
#include "player-core/stream/render/output_level.hpp"
#include "player-core/stream/render/render_engine.hpp"
#include "plugin-kit/engine/plugin_engine.hpp"
#include "vst3-abi/processing.hpp"

namespace tarvel::vst {

// The transport read once per process call from the host's context.
struct BlockTransport {
    bool position_valid = false;
    double position = 0.0;  // quarter notes, copied even when not valid
    bool tempo_valid = false;
    double tempo = 0.0;  // beats per minute, copied even when not valid
    bool playing = false;

    bool operator==(const BlockTransport&) const = default;
};

// The transport of a host context; all flags false without one.
[[nodiscard]] BlockTransport read_block_transport(const vst3::ProcessContext* context);

// What setupProcessing builds and process renders with: the part's renderer at the set-up's rate,
// the shared level and flags, and the gain ramp that carries on across blocks.
struct PluginProcessor {
    player::RenderEngine renderer;
    std::shared_ptr<player::OutputLevel> level;
    SharedFlag follow;  // 1: playback follows the host transport
    SharedFlag reset;   // set by every stop, taken by the next rendered segment
    std::uint32_t sample_rate = 0;
    float ramp_gain = 0.0f;        // the gain of the last rendered frame
    player::InsertContext events;  // the render's event records, reused every segment
};

// The object's flags that process reads; written by the host's other calls on other threads.
struct ProcessFlags {
    std::atomic<std::uint8_t> active{0};
    std::atomic<std::uint8_t> processing{0};
    std::atomic<std::uint8_t> audio_bus_active{1};
    std::atomic<std::uint8_t> event_bus_active{1};
};

// The host's two output channels for one block, checked.
struct OutputView {
    vst3::AudioBusBuffers* bus = nullptr;
    float* left = nullptr;
    float* right = nullptr;
    std::int32_t frames = 0;
};

// The view of a block with outputs; empty when the layout is not one bus of two aligned,
// non-overlapping 32-bit channels.
[[nodiscard]] std::optional<OutputView> output_view(const vst3::ProcessData& data);
// Zeroes both channels and marks them silent.
void silence_view(const OutputView& view);

// Sets the target gain from the first Volume queue's points at offset 0 (a block of no frames).
void apply_volume_without_render(vst3::IParameterChanges* changes, player::OutputLevel& level);

// Renders one block whose checks have passed and whose processor lock is held: every Volume point
// splits it, the output flags are set, the events go to `events` (may be null).
void render_process_block(PluginProcessor& processor, const vst3::ProcessData& data,
                          const std::optional<OutputView>& view, vst3::IEventList* events, bool audio_bus_active);

}  // namespace tarvel::vst
