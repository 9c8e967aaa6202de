/*
 * Passes one host block through the plug-in, replacing the caller's audio in place. The insert
 * functions take the lock and blend in the dry signal, run_block keeps the output capture whole,
 * render_chunks checks the request and cuts it into chunks, and process_block makes the plug-in
 * call. Within a chunk, parameters and events are written first, then the audio input, and the
 * output is read back only after success. Readiness is checked before and after every call,
 * because the plug-in can report changed buses at any time. An error in a later chunk leaves the
 * earlier ones already replaced.
 */
#include "vst3-host-core/runtime/render.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base-core/invariant.hpp"
#include "vst3-host-core/runtime/detail/preparation.hpp"

namespace tarvel::vst3host {
namespace {

using vst3::kResultOk;

std::unexpected<Vst3HostError> fail(Vst3HostError error) { return std::unexpected(std::move(error)); }

// Tempo, time signature and musical position are always marked valid, so the clock has to supply
// them. Optional values without a flag are sent as 0. A given cycle is marked both valid and
// active. The rate is the one the instance was prepared with.
vst3::ProcessContext process_context(const Vst3Instance& instance, const ProcessClock& clock) {
    vst3::ProcessContext context{};
    context.state = vst3::kProjectTimeMusicValid | vst3::kTempoValid | vst3::kTimeSigValid;
    if (clock.playing) context.state |= vst3::kPlaying;
    if (clock.has_bar_position) context.state |= vst3::kBarPositionValid;
    if (clock.has_cycle) context.state |= vst3::kCycleValid | vst3::kCycleActive;
    if (clock.has_continuous_time) context.state |= vst3::kContTimeValid;
    context.sampleRate = instance.sample_rate;
    context.projectTimeSamples = clock.project_samples;
    context.continousTimeSamples = clock.has_continuous_time ? clock.continuous_samples : 0;
    context.projectTimeMusic = clock.project_quarter_notes;
    context.barPositionMusic = clock.has_bar_position ? clock.bar_position : 0;
    context.cycleStartMusic = clock.has_cycle ? clock.cycle_start : 0;
    context.cycleEndMusic = clock.has_cycle ? clock.cycle_end : 0;
    context.tempo = clock.tempo;
    context.timeSigNumerator = clock.numerator;
    context.timeSigDenominator = clock.denominator;
    return context;
}

// Plug-ins expect somewhere to report their output parameters in every call (DPF-based ones assert
// without it, and lose their meters and latency reports); nobody reads these, so each chunk starts empty.
vst3::IParameterChanges* uncaptured_output_changes(Vst3Instance& instance, std::uint64_t start, std::uint64_t length) {
    OutputParameterChanges* changes = instance.uncaptured_output_params.get();
    // Failure is tolerated here: the plug-in then gets no list and the block goes on, whereas a
    // capture that cannot open its chunk ends the block.
    if (changes == nullptr || !changes->reset() || !changes->open_chunk(start, length)) return nullptr;
    return changes;
}

// Makes one plug-in call for the frames from start up to end. The input buffers, parameter queues
// and events must already hold this chunk, which may be no longer than the prepared block size.
std::expected<void, Vst3HostError> process_block(Vst3Instance& instance, const ProcessClock& clock, std::uint64_t start,
                                                 std::uint64_t end) {
    if (auto ready = check_processing_ready(instance); !ready) return ready;
    vst3::ProcessContext context = process_context(instance, clock);
    PreparedBuses& buses = instance.buses;
    vst3::ProcessData data{};
    data.processMode = instance.offline ? vst3::kOffline : vst3::kRealtime;
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = static_cast<std::int32_t>(end - start);
    data.numInputs = static_cast<std::int32_t>(buses.input_buffers.size());
    data.inputs = buses.input_buffers.empty() ? nullptr : buses.input_buffers.data();
    data.numOutputs = static_cast<std::int32_t>(buses.output_buffers.size());
    data.outputs = buses.output_buffers.empty() ? nullptr : buses.output_buffers.data();
    // The plug-in gets null instead of an empty list, here and for the events.
    data.inputParameterChanges = instance.input_params->used() > 0 ? instance.input_params.get() : nullptr;
    data.inputEvents = instance.input_events->size() > 0 ? instance.input_events.get() : nullptr;
    // Points to a local, so it is valid only for the length of the call.
    data.processContext = &context;
    OutputCapture* capture = instance.output_capture.get();
    if (capture != nullptr && capture->events) {
        if (!capture->events->open_chunk(start, end - start)) return fail(host_error::ProcessorUnavailable{});
        data.outputEvents = capture->events.get();
    }
    if (capture != nullptr && capture->parameters) {
        if (!capture->parameters->open_chunk(start, end - start)) return fail(host_error::ProcessorUnavailable{});
        data.outputParameterChanges = capture->parameters.get();
    } else {
        data.outputParameterChanges = uncaptured_output_changes(instance, start, end - start);
    }
    const vst3::tresult result = instance.processor->process(data);
    if (result != kResultOk) return fail(host_error::AbiCall{"IAudioProcessor::process", result});
    // The plug-in may have asked for a restart during the call. Its output then counts as failed
    // even though process succeeded, and render_chunks does not read it.
    return check_processing_ready(instance);
}

// Moves the handler's waiting edits into the instance's own queue, never waiting for its lock.
void take_pending_edits(Vst3Instance& instance) {
    // Edits can be left over from a block that failed before delivering them. New ones are added
    // behind those, and when the store is full the handler keeps its own for later.
    const std::size_t held = instance.pending_count;
    if (held == instance.pending_edits.size()) return;
    instance.pending_count += instance.handler->try_take_edits(std::span(instance.pending_edits).subspan(held));
}

// Runs after automation and mapped controller changes are written, as these take precedence and
// their queues count toward the limit. Edits to a parameter already in use join its queue.
void deliver_pending_edits(Vst3Instance& instance, const BlockRequest& request, const MappedBlock& mapped,
                           std::size_t mapped_parameters_written, std::uint64_t chunk_end) {
    InputParameterChanges& changes = *instance.input_params;
    // With 3 lanes and 2 mapped parameters, up to 3 + 2 + 128 = 133 queues may be in use, or fewer
    // if the list has less room. Edits that would need a further queue are dropped.
    const std::size_t queue_limit =
        std::min(lane_count(request.automation) + mapped_parameters_written + 128, changes.total());
    // Offsets are held inside the chunk: with an end of 256, an edit at 300 moves to 255 and one
    // at -5 to 0. The end is past the start of a nonempty chunk, so subtracting 1 cannot wrap.
    const auto offset_limit = static_cast<std::int64_t>(std::min<std::uint64_t>(chunk_end - 1, INT32_MAX));
    for (const PerformedEdit& edit : std::span(instance.pending_edits).first(instance.pending_count)) {
        // A parameter with an automation lane, or with a mapped value at the start of the block,
        // ignores edits.
        if (has_lane_for(request.automation, edit.id) || mapped_at_block_start(mapped, edit.id)) continue;
        InputParamQueue* queue = changes.find_used(edit.id);
        if (queue == nullptr && changes.used() < queue_limit) queue = changes.take_idle(edit.id);
        if (queue == nullptr) continue;
        const auto offset = static_cast<std::int32_t>(std::clamp<std::int64_t>(edit.offset, 0, offset_limit));
        queue->put_edit(offset, edit.value);
    }
    // Edits that were skipped or found no queue are gone as well; they are not tried again in the
    // next block.
    instance.pending_count = 0;
}

// A missing right channel stays missing, so a mono sidechain remains mono in each chunk. The
// signal must cover the whole block, since subspan does not check its range.
std::optional<SidechainSignal> slice_sidechain(const std::optional<SidechainSignal>& sidechain, std::uint64_t start,
                                               std::uint64_t end) {
    if (!sidechain) return std::nullopt;
    SidechainSignal slice{sidechain->left.subspan(start, end - start), std::nullopt};
    if (sidechain->right) slice.right = sidechain->right->subspan(start, end - start);
    return slice;
}

// Mapped changes were worked out with the controller assignments of one generation. If the plug-in
// has changed them since, the values could reach the wrong parameters. Blocks without mapped
// controllers are not affected.
std::expected<void, Vst3HostError> mapping_still_current(const Vst3Instance& instance, const MappedBlock& mapped) {
    if (mapped.in_use && instance.handler->midi_mapping_changes() != mapped.generation) {
        return fail(host_error::MidiMappingChanged{});
    }
    return {};
}

}  // namespace

// The order decides which error is reported. An offline render stops at a reload, I/O or latency
// change even before preparation is looked at; live processing does not react to latency. When the
// buses have changed, the error names what has to be prepared again: selected event inputs first,
// then captured events, then the audio layout.
std::expected<void, Vst3HostError> check_processing_ready(const Vst3Instance& instance) {
    const std::uint32_t restarts = instance.handler->restart_flags();
    if (instance.offline && (restarts & (vst3::kReloadComponent | vst3::kIoChanged | vst3::kLatencyChanged))) {
        return fail(host_error::BounceLayoutChanged{});
    }
    if (!instance.prepared) return fail(host_error::ProcessorUnavailable{});
    if (instance.handler->io_changes() == instance.io_generation) return {};
    if (instance.event_input_selection) return fail(host_error::EventInputsNeedPreparation{});
    if (instance.output_capture && instance.output_capture->events)
        return fail(host_error::EventOutputsNeedPreparation{});
    return fail(host_error::AudioLayoutNeedsPreparation{});
}

// Checks the events of the whole block against the buses recorded at preparation, before any chunk
// runs. Plain notes without a bus selection pass unchecked; once there is a selection, they are
// checked too.
std::expected<void, Vst3HostError> validate_event_input(const Vst3Instance& instance, const BlockRequest& request,
                                                        std::uint64_t frames) {
    if (request.routed.empty() && !instance.event_input_selection) return {};
    // Routed events need a selection, because without one no bus table was recorded to check them
    // against.
    if (!instance.prepared || !instance.event_input_selection ||
        instance.handler->io_changes() != instance.io_generation) {
        return fail(host_error::EventInputsNeedPreparation{});
    }
    if (request.routing) {
        if (request.routing->source_rate != instance.sample_rate) {
            return fail(host_error::EventRateMismatch{request.routing->source_rate, instance.sample_rate});
        }
        if (request.routing->frames != frames)
            return fail(host_error::EventBlockMismatch{request.routing->frames, frames});
    }
    // Compares the sum for the whole block, although the queue is filled chunk by chunk, so that
    // too many events are refused before the plug-in has seen any of them.
    if (request.notes.size() + request.routed.size() > instance.input_events->capacity()) {
        return fail(host_error::EventInputOverflow{});
    }
    const auto& table = instance.event_input_buses;
    // Binary search, so the table must be ascending by bus. Comparing in 64 bits keeps a negative
    // bus index negative: it is simply not found, instead of wrapping to a large bus number.
    const auto channels_of = [&](std::int64_t bus) -> std::optional<std::int32_t> {
        const auto it = std::lower_bound(table.begin(), table.end(), bus, [](const EventBusInfo& info, std::int64_t b) {
            return std::int64_t(info.bus) < b;
        });
        if (it == table.end() || std::int64_t(it->bus) != bus) return std::nullopt;
        return it->channels;
    };
    const auto channel_ok = [](std::optional<std::int32_t> channels, std::int64_t channel) {
        return channels && channel >= 0 && channel < *channels;
    };
    // Plain notes carry no bus and belong to bus 0. If the selection is only bus 1, any plain note
    // fails.
    for (const InsertNote& note : request.notes) {
        if (!channel_ok(channels_of(0), note.channel)) {
            return fail(host_error::InvalidEventInput{0, std::uint64_t(std::max(note.block_offset, 0))});
        }
    }
    for (const RoutedEvent& routed : request.routed) {
        const vst3::Event& e = routed.event;
        const auto channels = channels_of(e.busIndex);
        const std::uint64_t position = std::uint64_t(std::max<std::int64_t>(routed.position, 0));
        // In a block of 512 frames position 511 passes and 512 is too late. Notes and poly
        // pressure must also name a channel the bus has; other event types need only a known bus.
        bool valid = routed.position < std::int64_t(frames) && channels.has_value();
        if (valid && e.type == vst3::kNoteOnEvent) valid = channel_ok(channels, e.noteOn.channel);
        if (valid && e.type == vst3::kNoteOffEvent) valid = channel_ok(channels, e.noteOff.channel);
        if (valid && e.type == vst3::kPolyPressureEvent) valid = channel_ok(channels, e.polyPressure.channel);
        if (!valid) return fail(host_error::InvalidEventInput{std::uint32_t(e.busIndex), position});
    }
    for (const ControllerEvent& event : request.controllers) {
        if (!channel_ok(channels_of(event.bus), event.channel)) {
            return fail(host_error::InvalidEventInput{std::uint32_t(event.bus),
                                                      std::uint64_t(std::max<std::int64_t>(event.position, 0))});
        }
    }
    return {};
}

// Checks everything first, then works through chunks that end at the nearest of several limits:
// the prepared block size, automation, mapped changes and the clock. With 1000 frames, a block
// size of 512 and no other limit, the chunks are 0 to 512 and 512 to 1000.
std::expected<ProcessedBlock, Vst3HostError> render_chunks(Vst3Instance& instance, std::uint64_t frames,
                                                           const BlockRequest& request, const BlockBuffers& buffers) {
    if (auto ready = check_processing_ready(instance); !ready) return fail(ready.error());
    if (auto valid = validate_automation(request.automation, frames, instance.lane_limit); !valid) {
        return fail(valid.error());
    }
    if (auto valid = validate_event_input(instance, request, frames); !valid) return fail(valid.error());
    MappedBlock mapped;
    if (!request.controllers.empty()) {
        static std::vector<MappedChange> no_room;
        auto block = map_controller_events(instance, request.controllers,
                                           request.controller_scratch ? *request.controller_scratch : no_room, frames,
                                           request.automation);
        if (!block) return fail(block.error());
        mapped = *block;
    }
    // An empty block still has its request checked, but makes no plug-in call and leaves waiting
    // edits with the handler.
    if (frames == 0) return ProcessedBlock{};
    // Done once per block and after the checks, so a refused request takes no edits.
    take_pending_edits(instance);

    ProcessedBlock outcome;
    for (std::uint64_t start = 0; start < frames;) {
        std::uint64_t end = start + std::min(instance.max_block, frames - start);
        end = automation_chunk_end(request.automation, start, end);
        if (mapped.in_use) end = mapped_chunk_end(mapped, start, end);
        // A chunk without frames would keep the loop from advancing.
        if (end <= start) base::invariant_failure("a nonempty host chunk");
        auto clock = clock_for_chunk(request.clock, instance.sample_rate, start, end - start);
        if (!clock) return fail(clock.error());
        // The clock may shorten the chunk further. Its length is final only here, so everything
        // written for the plug-in comes after this line.
        end = start + clock->frames;

        instance.input_params->clear();
        if (auto written = write_automation(request.automation, *instance.input_params, start, end); !written) {
            return fail(written.error());
        }
        std::size_t mapped_written = 0;
        if (mapped.in_use) {
            auto written = write_mapped_changes(mapped, *instance.input_params, start, end);
            if (!written) return fail(written.error());
            mapped_written = *written;
        }
        // All waiting edits go into the first chunk. In the example of 1000 frames, an edit at 700
        // arrives at 511, not in the second chunk.
        if (start == 0) deliver_pending_edits(instance, request, mapped, mapped_written, end);
        if (auto filled = fill_note_events(*instance.input_events, request.notes, start, end, frames, request.clock);
            !filled) {
            return fail(filled.error());
        }
        // Checked as late as possible before the call, after the mapped values have been written.
        if (auto current = mapping_still_current(instance, mapped); !current) return fail(current.error());
        if (!request.routed.empty()) {
            if (auto appended = append_routed_events(*instance.input_events, request.routed, start, end); !appended) {
                return fail(appended.error());
            }
        }
        const std::size_t n = end - start;
        // Input and output share the caller's buffers, so a chunk's input has to be taken before
        // its output is written over the same frames.
        fill_stereo_inputs(instance.buses, buffers.left.subspan(start, n), buffers.right.subspan(start, n),
                           slice_sidechain(buffers.sidechain, start, end));
        auto processed = process_block(instance, *clock, start, end);
        // A failed chunk keeps its input audio, as nothing is read back for it.
        if (processed) {
            outcome.non_finite_replaced |=
                read_stereo_output(instance.buses, buffers.left.subspan(start, n), buffers.right.subspan(start, n), n);
        }
        // Comes before the error return, so routed events do not stay in the queue when the call
        // fails.
        if (!request.routed.empty()) instance.input_events->clear();
        if (!processed) return fail(processed.error());
        // The plug-in can change its mapping during the call. The audio of this chunk has been
        // written by then, but the rest of the block is not rendered.
        if (auto current = mapping_still_current(instance, mapped); !current) return fail(current.error());
        start = end;
    }
    return outcome;
}

// Keeps a capture all or nothing: it is emptied before the block and again after any failure, so a
// reader never takes part of a block, or the previous one, for a finished result.
std::expected<ProcessedBlock, Vst3HostError> run_block(Vst3Instance& instance, std::uint64_t frames,
                                                       const BlockRequest& request, const BlockBuffers& buffers) {
    OutputCapture* capture = instance.output_capture.get();
    if (capture == nullptr) return render_chunks(instance, frames, request, buffers);
    reset_output_capture(instance);
    auto rendered = render_chunks(instance, frames, request, buffers);
    if (!rendered) {
        reset_output_capture(instance);
        return rendered;
    }
    // A recorder that is not there counts as done. One that is there can still be incomplete after
    // a successful render, and that fails the block.
    const bool events_done = !capture->events || capture->events->complete();
    const bool parameters_done = !capture->parameters || capture->parameters->complete();
    if (!events_done || !parameters_done) {
        reset_output_capture(instance);
        return fail(host_error::ProcessorUnavailable{});
    }
    capture->completed = true;
    capture->completed_frames = frames;
    return rendered;
}

// Takes plain notes and automation only, with no sidechain. Planar instances are refused, as they
// have an entry of their own.
std::expected<ProcessedBlock, Vst3HostError> process_stereo_in_place(Vst3Instance& instance, std::span<float> left,
                                                                     std::span<float> right,
                                                                     const HostBlockContext& context) {
    if (std::holds_alternative<PlanarLayout>(instance.layout)) return fail(host_error::PlanarEntryRequired{});
    BlockRequest request;
    request.clock = context.clock;
    request.notes = context.notes;
    request.automation = context.automation;
    // The shorter channel decides: with 512 left and 480 right samples, 480 are processed and the
    // rest of the left stays as it was.
    const std::size_t frames = std::min(left.size(), right.size());
    return run_block(instance, frames, request, BlockBuffers{std::nullopt, left, right});
}

namespace {

// Weighs both signals so that the shares add up to 1: at a mix of 0.25, wet 0.8 and dry 0.4 give
// 0.2 + 0.3 = 0.5. The dry span must be at least as long as the wet one.
void mix_dry(std::span<float> wet, std::span<const float> dry, float mix) {
    for (std::size_t i = 0; i < wet.size(); ++i) wet[i] = wet[i] * mix + dry[i] * (1.0f - mix);
}

// From this mix on the dry part is left out, which saves the copy.
constexpr float fully_wet = 0.9999f;

}  // namespace

// Made for the audio thread: it tries the lock once instead of waiting, and keeps the dry signal
// in memory the caller provides. Skipped and Busy leave the audio as it came in.
std::expected<InsertResult, Vst3HostError> process_insert_with_scratch(const HostedInsert& insert,
                                                                       std::span<float> left, std::span<float> right,
                                                                       std::span<float> left_scratch,
                                                                       std::span<float> right_scratch,
                                                                       const HostBlockContext& context) {
    // Read once, so the whole block uses one mix even if the control moves meanwhile.
    const float mix = insert.wet_mix->load(std::memory_order_relaxed);
    // Written as a negated comparison so that a NaN mix also skips the plug-in.
    if (insert.bypass->load(std::memory_order_relaxed) || !(mix > 0.0f)) return InsertResult{InsertOutcome::Skipped};
    auto guard = insert.cell->mutex.try_lock();
    if (!guard) return InsertResult{InsertOutcome::Busy};
    if (guard->poisoned()) return fail(host_error::ProcessorUnavailable{});
    const std::size_t n = std::min(left.size(), right.size());
    left = left.first(n);
    right = right.first(n);
    // If either scratch buffer is too short, the block comes out fully wet instead of failing or
    // allocating.
    const bool mixing = mix < fully_wet && left_scratch.size() >= n && right_scratch.size() >= n;
    if (mixing) {
        std::copy(left.begin(), left.end(), left_scratch.begin());
        std::copy(right.begin(), right.end(), right_scratch.begin());
    }
    // On an error the dry copy is not put back, so chunks finished before the failure stay
    // processed.
    auto processed = process_stereo_in_place(*insert.cell->instance, left, right, context);
    if (!processed) return fail(processed.error());
    if (mixing) {
        mix_dry(left, left_scratch.first(n), mix);
        mix_dry(right, right_scratch.first(n), mix);
    }
    return InsertResult{InsertOutcome::Processed, processed->non_finite_replaced};
}

// Waits for the lock and allocates its dry copies, so it does not belong on the audio thread. A
// bypassed insert returns an empty result, which the caller cannot tell from a processed block,
// unlike the outcome of the scratch variant.
std::expected<ProcessedBlock, Vst3HostError> process_insert(const HostedInsert& insert, std::span<float> left,
                                                            std::span<float> right, const HostBlockContext& context) {
    const float mix = insert.wet_mix->load(std::memory_order_relaxed);
    if (insert.bypass->load(std::memory_order_relaxed) || !(mix > 0.0f)) return ProcessedBlock{};
    auto guard = insert.cell->mutex.lock();
    if (guard.poisoned()) return fail(host_error::ProcessorUnavailable{});
    const std::size_t n = std::min(left.size(), right.size());
    left = left.first(n);
    right = right.first(n);
    std::vector<float> dry_left;
    std::vector<float> dry_right;
    const bool mixing = mix < fully_wet;
    // Copied before processing, which overwrites the input, and only when some dry signal will be
    // heard.
    if (mixing) {
        dry_left.assign(left.begin(), left.end());
        dry_right.assign(right.begin(), right.end());
    }
    auto processed = process_stereo_in_place(*insert.cell->instance, left, right, context);
    if (!processed) return processed;
    if (mixing) {
        mix_dry(left, dry_left, mix);
        mix_dry(right, dry_right, mix);
    }
    return processed;
}

}  // namespace tarvel::vst3host
