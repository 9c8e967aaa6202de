// Real-time code: everything here runs inside the host's process call.

#include "plugin-kit/object/detail/plugin_processor.hpp"
#include "base-core/musical_time.hpp"
#include "base-core/unit_range.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player-core/stream/audition.hpp"
#include "plugin-kit/object/detail/volume_parameter.hpp"

namespace tarvel::vst {
namespace {

// Bounds the work one process call does on a host's parameter list: queues 0 to 63 are looked at,
// whatever count the host reports.
inline constexpr std::int32_t max_parameter_queues = 64;
// Two float channels of this length take 4096 bytes of stack; longer blocks go through them in
// pieces.
inline constexpr std::size_t scratch_frames = 512;
inline constexpr std::uint8_t sustain_controller = 64;

// A null pointer counts as aligned, so callers have to test for null separately.
bool aligned(const void* pointer, std::uintptr_t alignment) {
    return reinterpret_cast<std::uintptr_t>(pointer) % alignment == 0;
}

bool all_zero(const float* samples, std::int32_t frames) {
    return std::all_of(samples, samples + frames, [](float s) { return s == 0.0f; });
}

// Where the segment's events go: the segment's start in the block, its beats per frame and the
// block's transport give each event's offset and musical position.
struct EventTarget {
    // Null when the host takes no events; the records are then dropped.
    vst3::IEventList* list = nullptr;
    std::int32_t segment_start = 0;
    double beats_per_frame = 0.0;
    // Borrowed, and the transport at the block's start rather than the segment's, because event
    // positions are counted from the block's first frame.
    const BlockTransport* block = nullptr;
};

// Turns an offset within the segment into one within the block and derives the beat from it. With
// segment_start 128, offset 10, 120 BPM and 48 kHz, the frame is 138 and the event lies 138/24000
// = 0.00575 beats after the block's position.
vst3::Event host_event(const player::InsertEvent& record, const EventTarget& target) {
    const std::uint64_t frame = static_cast<std::uint64_t>(target.segment_start) + record.offset;
    vst3::Event event{};
    event.busIndex = 0;
    event.sampleOffset = static_cast<std::int32_t>(frame);
    event.ppqPosition = target.block->position_valid
                            ? static_cast<double>(frame) * target.beats_per_frame + target.block->position
                            : 0.0;
    event.flags = 0;
    // Masked to 0..15, which also lets it fit the 8-bit channel field of the controller event
    // below.
    const auto channel = static_cast<std::int16_t>(record.channel & 15);
    switch (record.kind) {
        case player::InsertEventKind::note_on:
            event.type = vst3::kNoteOnEvent;
            event.noteOn = {.channel = channel,
                            .pitch = record.value,
                            .tuning = 0.0f,
                            .velocity = static_cast<float>(record.velocity) / 127.0f,
                            .length = 0,
                            .noteId = -1};
            break;
        case player::InsertEventKind::note_off:
            event.type = vst3::kNoteOffEvent;
            event.noteOff = {.channel = channel, .pitch = record.value, .velocity = 0.0f, .noteId = -1, .tuning = 0.0f};
            break;
        case player::InsertEventKind::sustain:
            event.type = vst3::kLegacyMIDICCOutEvent;
            // The lowest bit of the value is the pedal state, sent as the full 127 or 0.
            event.midiCCOut = {.controlNumber = sustain_controller,
                               .channel = static_cast<std::int8_t>(channel),
                               .value = static_cast<std::int8_t>((record.value & 1) != 0 ? 127 : 0),
                               .value2 = 0};
            break;
    }
    return event;
}

// Sends the records the render left and empties the list for the next render.
void emit_host_events(player::InsertContext& records, const EventTarget& target) {
    if (target.list != nullptr) {
        for (std::uint64_t i = 0; i < records.event_count; ++i) {
            vst3::Event event = host_event(records.events[i], target);
            target.list->addEvent(event);
        }
    }
    // Cleared with or without a list, so records that nobody received do not pile up in the next
    // render.
    records.event_count = 0;
    records.overflow = 0;
}

// Copies position and tempo only when valid; the raw values may be NaN or stale, and the engine
// must see them as absent instead.
player::HostTransport engine_transport(const BlockTransport& transport) {
    player::HostTransport out;
    if (transport.position_valid) out.position_beats = transport.position;
    if (transport.tempo_valid) out.tempo_bpm = transport.tempo;
    out.playing = transport.playing;
    return out;
}

// One segment's render: host tempo for the editor, a pending reset, the follow rule, the engine's
// block, then the Volume ramp.
void render_block(PluginProcessor& processor, BlockTransport transport, bool offline, float* left, float* right,
                  std::size_t frames, const EventTarget& target) {
    player::OutputLevel& level = *processor.level;
    level.set_host_tempo(transport.tempo_valid, static_cast<float>(transport.tempo));
    // exchange reads and clears the flag in one step, so a stop arriving just afterwards sets it
    // again for the next segment instead of being lost.
    if (processor.reset->exchange(0) != 0) {
        if (!processor.renderer.rack.empty()) {
            player::reset_cursor(processor.renderer, &processor.events);
            player::cancel_audition(*processor.renderer.rack, processor.renderer.status->auditions);
            // Sent before the render below, so the note-offs of the reset reach the host ahead of
            // any new note-on, at the segment's start.
            emit_host_events(processor.events, target);
        }
        processor.ramp_gain = level.target_gain();  // no fade in after a stop
    }
    // When following, the host's play state is copied into the shared level. Otherwise the level's
    // own state decides, offline renders stay stopped, and the host's position and tempo are
    // withheld from the engine. The transport is a copy, so events still get their beat from the
    // untouched block in the target.
    if (processor.follow->load(std::memory_order_relaxed) != 0) {
        level.set_playing(transport.playing);
    } else {
        transport.playing = level.playing() && !offline;
        transport.position_valid = false;
        transport.tempo_valid = false;
    }
    player::render_engine_block(processor.renderer, engine_transport(transport), left, frames, right, frames, !offline,
                                &processor.events, player::InsertMode::running);
    emit_host_events(processor.events, target);
    player::apply_output_gain(level, left, frames, right, frames, processor.ramp_gain, processor.sample_rate);
}

// The frames [start, start + count) of the block; a later segment without a valid tempo cannot say
// where it lies, so it carries no position.
void render_segment(PluginProcessor& processor, const BlockTransport& block, bool offline, vst3::IEventList* events,
                    std::int32_t start, float* left, float* right, std::size_t count) {
    const double tempo = block.tempo_valid ? block.tempo : 0.0;
    const double beats_per_frame = base::beats_per_frame(static_cast<double>(processor.sample_rate), tempo);
    BlockTransport segment = block;
    // Moves the position on by the frames already rendered: at 120 BPM and 48 kHz a segment
    // starting at frame 12000 lies 0.5 beats later. The first segment needs no tempo for this.
    if (start == 0 || beats_per_frame > 0.0) {
        segment.position += static_cast<double>(start) * beats_per_frame;
    } else {
        segment.position_valid = false;
        segment.position = 0.0;
    }
    // Points at the block, not at the advanced segment: host_event already adds segment_start, so
    // the segment's position would count it twice.
    const EventTarget target{
        .list = events, .segment_start = start, .beats_per_frame = beats_per_frame, .block = &block};
    render_block(processor, segment, offline, left, right, count, target);
}

// Walks the first Volume queue's usable points in order; `until(offset)` renders up to a point before
// its value becomes the target gain.
template <class Until>
void walk_volume_points(vst3::IParameterChanges* changes, std::int32_t frames, player::OutputLevel& level,
                        Until&& until) {
    if (changes == nullptr) return;
    // A block of no frames still gets a limit of 1, which lets a point at offset 0 through.
    const std::int32_t limit = std::max(frames, 1);
    const std::int32_t queues = std::clamp(changes->getParameterCount(), 0, max_parameter_queues);
    for (std::int32_t q = 0; q < queues; ++q) {
        vst3::IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr || queue->getParameterId() != volume_parameter_id) continue;
        const std::int32_t points = queue->getPointCount();
        // An empty Volume queue ends the search as well; a second one is not consulted.
        if (points < 1) return;
        std::int32_t last_taken = 0;
        // Visits at most as many points as there are frames, skipped points included, so an
        // oversized queue cannot stretch the call.
        for (std::int32_t p = 0; p < std::min(points, limit); ++p) {
            std::int32_t offset = 0;
            double value = 0.0;
            if (queue->getPoint(p, offset, value) != vst3::kResultOk || !std::isfinite(value)) continue;
            // Drops negative offsets, points past the block and steps backwards: after a point at
            // 128, one at 64 is ignored. An equal offset passes, and its later value wins.
            if (offset < last_taken || offset >= limit) continue;
            // Must come before the new target is set, so that the frames ahead of the point are
            // still rendered towards the old gain.
            until(offset);
            level.set_target_gain(static_cast<float>(base::clamp_unit(value)));
            last_taken = offset;
        }
        return;  // only the first Volume queue counts
    }
}

}  // namespace

BlockTransport read_block_transport(const vst3::ProcessContext* context) {
    if (context == nullptr) return {};
    BlockTransport transport;
    // The valid flag alone is not enough: a tempo of zero, NaN or 1000 BPM counts as missing even
    // when flagged.
    transport.tempo_valid = (context->state & vst3::kTempoValid) != 0 && base::usable_host_tempo(context->tempo);
    transport.tempo = context->tempo;
    // Beats the host counts at a tempo it does not give cannot be placed on our frames: the position
    // would drift from our clock every block and cut every note, so without a usable tempo the part
    // plays from its own clock, as with no position at all.
    transport.position_valid = (context->state & vst3::kProjectTimeMusicValid) != 0 &&
                               std::isfinite(context->projectTimeMusic) && transport.tempo_valid;
    transport.position = context->projectTimeMusic;
    transport.playing = (context->state & vst3::kPlaying) != 0;
    return transport;
}

std::optional<OutputView> output_view(const vst3::ProcessData& data) {
    const std::int32_t frames = data.numSamples;
    // Ruling out zero and negative frame counts here keeps the unsigned byte count below from
    // wrapping.
    if (frames <= 0 || data.symbolicSampleSize != vst3::kSample32 || data.numOutputs != 1) return std::nullopt;
    vst3::AudioBusBuffers* bus = data.outputs;
    // Each pointer is tested for null and alignment before it is read through, here and for the
    // channel array and the channels.
    if (bus == nullptr || !aligned(bus, 8) || bus->numChannels != 2) return std::nullopt;
    float** channels = bus->channelBuffers32;
    if (channels == nullptr || !aligned(channels, 8)) return std::nullopt;
    float* left = channels[0];
    float* right = channels[1];
    if (left == nullptr || right == nullptr || !aligned(left, 4) || !aligned(right, 4)) return std::nullopt;
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(frames) * sizeof(float);
    const auto l = reinterpret_cast<std::uintptr_t>(left);
    const auto r = reinterpret_cast<std::uintptr_t>(right);
    // Keeps the end of either channel from running past the top of the address space.
    if (l > UINTPTR_MAX - bytes || r > UINTPTR_MAX - bytes) return std::nullopt;
    // Compares the start distance with one channel's length. At 512 frames a channel is 2048
    // bytes, so a right channel 100 floats (400 bytes) after the left is refused, while one
    // exactly 2048 bytes away is accepted.
    if ((l > r ? l - r : r - l) < bytes) return std::nullopt;
    return OutputView{.bus = bus, .left = left, .right = right, .frames = frames};
}

void silence_view(const OutputView& view) {
    std::fill(view.left, view.left + view.frames, 0.0f);
    std::fill(view.right, view.right + view.frames, 0.0f);
    // One bit per channel: 1 for the left plus 2 for the right.
    view.bus->silenceFlags = 3;
}

void apply_volume_without_render(vst3::IParameterChanges* changes, player::OutputLevel& level) {
    // With 0 frames the walk looks at a single point and takes it if its offset is 0; the empty
    // callback is there because nothing needs rendering first.
    walk_volume_points(changes, 0, level, [](std::int32_t) {});
}

void render_process_block(PluginProcessor& processor, const vst3::ProcessData& data,
                          const std::optional<OutputView>& view, vst3::IEventList* events, bool audio_bus_active) {
    const BlockTransport block = read_block_transport(data.processContext);
    const bool offline = data.processMode == vst3::kOffline;
    const std::int32_t frames = data.numSamples;
    // The first frame not yet rendered; the callbacks below advance it, so segments follow each
    // other without gaps or overlap.
    std::int32_t position = 0;

    if (view) {
        auto until = [&](std::int32_t end) {
            // Points at offset 0 or at an offset already reached would give an empty segment, so
            // they only change the gain.
            if (end <= position) return;
            render_segment(processor, block, offline, events, position, view->left + position, view->right + position,
                           static_cast<std::size_t>(end - position));
            position = end;
        };
        walk_volume_points(data.inputParameterChanges, frames, *processor.level, until);
        // Renders what lies after the last point, or the whole block if there was none. Points at
        // 64 and 128 in 256 frames give the segments 0-64, 64-128 and 128-256.
        until(frames);
        // Measured on the finished samples, after the gain, so a block faded to zero is reported
        // as silent too.
        view->bus->silenceFlags = (all_zero(view->left, frames) ? 1u : 0u) | (all_zero(view->right, frames) ? 2u : 0u);
        // Silenced after rendering, not instead of it, so the part keeps its place and its events
        // still go out while the audio bus is off.
        if (!audio_bus_active) silence_view(*view);
        return;
    }
    // No outputs: the part, its events and its meters still advance, through scratch on the stack.
    float scratch_left[scratch_frames] = {};
    float scratch_right[scratch_frames] = {};
    auto until = [&](std::int32_t end) {
        while (position < end) {
            // Cuts a long stretch to the scratch size: 1200 frames become 512, 512 and 176. The
            // running position goes along as the segment's start, so event offsets stay relative
            // to the block although the scratch is overwritten each time.
            const auto piece = static_cast<std::int32_t>(std::min<std::size_t>(scratch_frames, end - position));
            render_segment(processor, block, offline, events, position, scratch_left, scratch_right,
                           static_cast<std::size_t>(piece));
            position += piece;
        }
    };
    walk_volume_points(data.inputParameterChanges, frames, *processor.level, until);
    until(frames);
}

}  // namespace tarvel::vst
