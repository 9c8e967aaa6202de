/*
 * Takes an instance from whatever state it is in to one that is ready to process.
 * prepare_processing stops it, agrees the buses, sets rate and block size, switches buses on,
 * activates, builds the host's buffers and only then starts processing. VST3 wants arrangements
 * and setup changed while the component is inactive, so the order of these steps is fixed. In the
 * stereo layout the agreed shapes go straight to activation and the buffers; in the planar layout
 * they are known only after activation has been verified. The handler's count of I/O changes,
 * stored in the instance, ties a preparation to the buses it was made for.
 */
#include "vst3-host-core/runtime/detail/preparation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "base-core/float_text.hpp"
#include "vst3-host-core/com/text_fields.hpp"
#include "vst3-host-core/runtime/detail/planar_topology.hpp"
#include "vst3-host-core/runtime/instance.hpp"

namespace tarvel::vst3host {
namespace {

using vst3::kResultOk;

// Limit for each direction on its own: 16 inputs and 16 outputs pass, 17 of either fail
// preparation.
constexpr std::int32_t max_audio_buses = 16;
// Holds for every bus of the stereo layout, even those that stay switched off.
constexpr std::int32_t max_bus_channels = 8;

std::unexpected<Vst3HostError> invalid_config(std::string text) {
    return std::unexpected(Vst3HostError(host_error::InvalidAudioConfig{std::move(text)}));
}

std::unexpected<Vst3HostError> abi_call(const char* call, vst3::tresult status) {
    return std::unexpected(Vst3HostError(host_error::AbiCall{call, status}));
}

// Sets as many low bits as there are channels, so 6 channels give (1 << 6) - 1 = 0x3F. From 63
// channels on the mask stays at 63 bits, which keeps the shift within the type. Zero or negative
// counts become stereo, so the result is never an empty mask.
vst3::SpeakerArrangement arrangement_for_channels(std::int32_t channels) {
    if (channels == 1) return vst3::kSpeakerM;
    if (channels == 2) return vst3::kStereo;
    if (channels > 2) return channels >= 63 ? (~0ull >> 1) : ((1ull << channels) - 1);
    return vst3::kStereo;
}

// The current arrangements are read before anything is asked for. They serve to undo a refused
// request and as a last source for channel counts; the shapes are filled in after the negotiation,
// one entry per bus in bus order.
struct StereoTopology {
    std::vector<vst3::SpeakerArrangement> current_in;
    std::vector<vst3::SpeakerArrangement> current_out;
    BusShapes shapes;
};

// An empty result means the plug-in refused the call. The count is passed on as reported, so
// callers check its sign themselves.
std::optional<std::int32_t> info_channels(vst3::IComponent& component, vst3::BusDirection dir, std::int32_t index) {
    vst3::BusInfo info{};
    if (component.getBusInfo(vst3::kAudio, dir, index, info) != kResultOk) return std::nullopt;
    return info.channelCount;
}

// An arrangement of 0 is treated like no answer. The bus info's channel count is tried next and
// stereo last, so a request built from this never contains an empty arrangement.
vst3::SpeakerArrangement current_arrangement(Vst3Instance& instance, vst3::BusDirection dir, std::int32_t index) {
    vst3::SpeakerArrangement arrangement = 0;
    if (instance.processor->getBusArrangement(dir, index, arrangement) == kResultOk && arrangement != 0) {
        return arrangement;
    }
    const auto channels = info_channels(*instance.component, dir, index);
    return channels && *channels > 0 ? arrangement_for_channels(*channels) : vst3::kStereo;
}

// Reads what a bus has after the negotiation, by counting speaker bits: kStereo gives 2. Unlike
// current_arrangement it accepts a reported 0 from the bus info, as a bus without channels. The
// fallback counts only when both questions fail.
std::int32_t channel_count(Vst3Instance& instance, vst3::BusDirection dir, std::int32_t index,
                           vst3::SpeakerArrangement fallback) {
    vst3::SpeakerArrangement arrangement = 0;
    if (instance.processor->getBusArrangement(dir, index, arrangement) == kResultOk && arrangement != 0) {
        return std::popcount(arrangement);
    }
    if (const auto channels = info_channels(*instance.component, dir, index); channels && *channels >= 0) {
        return *channels;
    }
    return std::popcount(fallback);
}

// Asks for stereo on the first bus of each direction and leaves the others as they are. The answer
// to the request does not decide the outcome: the channel counts are read back afterwards, and
// those become the shapes.
std::expected<StereoTopology, Vst3HostError> agree_stereo_topology(Vst3Instance& instance) {
    vst3::IComponent& component = *instance.component;
    // A negative count becomes 0, which keeps the loops empty and the unsigned comparison of the
    // sidechain index below meaningful.
    const std::int32_t inputs = std::max(component.getBusCount(vst3::kAudio, vst3::kInput), 0);
    const std::int32_t outputs = std::max(component.getBusCount(vst3::kAudio, vst3::kOutput), 0);
    if (inputs > max_audio_buses || outputs > max_audio_buses) {
        return invalid_config(
            fmt::format("plugin declares unsupported audio bus count ({} in, {} out)", inputs, outputs));
    }
    const std::optional<std::uint32_t> sidechain = std::get<StereoInsertLayout>(instance.layout).sidechain;
    if (sidechain) {
        // Bus 0 is the main input and cannot be the sidechain. With two inputs only index 1
        // passes; with none or one, no index does.
        if (*sidechain < 1 || *sidechain >= std::uint32_t(inputs)) {
            return invalid_config(fmt::format("no auxiliary audio input bus {}", *sidechain));
        }
        vst3::BusInfo info{};
        const vst3::tresult read = component.getBusInfo(vst3::kAudio, vst3::kInput, std::int32_t(*sidechain), info);
        if (read != kResultOk) return abi_call("getBusInfo(sidechain)", read);
        if (info.busType != vst3::kAux)
            return invalid_config(fmt::format("audio input bus {} is not auxiliary", *sidechain));
    }
    StereoTopology topology;
    for (std::int32_t i = 0; i < inputs; ++i)
        topology.current_in.push_back(current_arrangement(instance, vst3::kInput, i));
    for (std::int32_t i = 0; i < outputs; ++i)
        topology.current_out.push_back(current_arrangement(instance, vst3::kOutput, i));
    auto requested_in = topology.current_in;
    auto requested_out = topology.current_out;
    // Only the main buses may differ from the current arrangement, so comparing the lists later
    // shows whether anything was really asked for.
    if (!requested_in.empty()) requested_in[0] = vst3::kStereo;
    if (!requested_out.empty()) requested_out[0] = vst3::kStereo;
    // The call takes the arrangements of all buses at once, including the unchanged ones. A
    // plug-in without audio buses, such as a pure event processor, is not asked.
    if (inputs > 0 || outputs > 0) {
        const vst3::tresult set =
            instance.processor->setBusArrangements(requested_in.empty() ? nullptr : requested_in.data(), inputs,
                                                   requested_out.empty() ? nullptr : requested_out.data(), outputs);
        // A refusal is not an error here. The plug-in may have taken over part of the request, so
        // the earlier arrangements are sent again, unless they were what it just refused.
        // kNotImplemented means it did not act on the request, so there is nothing to undo.
        if (set != kResultOk && set != vst3::kNotImplemented &&
            (requested_in != topology.current_in || requested_out != topology.current_out)) {
            instance.processor->setBusArrangements(
                topology.current_in.empty() ? nullptr : topology.current_in.data(), inputs,
                topology.current_out.empty() ? nullptr : topology.current_out.data(), outputs);
        }
    }
    for (std::int32_t i = 0; i < inputs; ++i) {
        const std::int32_t channels = channel_count(instance, vst3::kInput, i, topology.current_in[std::size_t(i)]);
        if (channels > max_bus_channels) {
            return invalid_config(
                fmt::format("audio input bus {} requires {} channels (max {})", i, channels, max_bus_channels));
        }
        const bool is_sidechain = sidechain && std::uint32_t(i) == *sidechain;
        // A sidechain signal has a left channel and at most a right one, so wider buses and buses
        // with no channels are refused.
        if (is_sidechain && channels != 1 && channels != 2) {
            return invalid_config(fmt::format("sidechain bus {} has {} channels", i, channels));
        }
        // Unused buses get an entry too, marked inactive, so that a position in the shapes is also
        // the plug-in's bus index.
        topology.shapes.inputs.push_back({std::uint64_t(std::max(channels, 0)), i == 0 || is_sidechain});
    }
    for (std::int32_t i = 0; i < outputs; ++i) {
        const std::int32_t channels = channel_count(instance, vst3::kOutput, i, topology.current_out[std::size_t(i)]);
        if (channels > max_bus_channels) {
            return invalid_config(
                fmt::format("audio output bus {} requires {} channels (max {})", i, channels, max_bus_channels));
        }
        topology.shapes.outputs.push_back({std::uint64_t(std::max(channels, 0)), i == 0});
    }
    return topology;
}

// Also switches off the buses that are not used, since each call passes the bus's own flag. Only a
// refused sidechain ends preparation; answers for the main buses, the outputs and buses being
// switched off are ignored.
std::expected<void, Vst3HostError> activate_stereo_buses(Vst3Instance& instance, const BusShapes& shapes) {
    for (std::size_t i = 0; i < shapes.inputs.size(); ++i) {
        const vst3::tresult result =
            instance.component->activateBus(vst3::kAudio, vst3::kInput, std::int32_t(i), shapes.inputs[i].active);
        if (i > 0 && shapes.inputs[i].active && result != kResultOk) return abi_call("activateBus(sidechain)", result);
    }
    for (std::size_t i = 0; i < shapes.outputs.size(); ++i) {
        instance.component->activateBus(vst3::kAudio, vst3::kOutput, std::int32_t(i), shapes.outputs[i].active);
    }
    return {};
}

// The selected event buses of one direction: checked, recorded, and (with `activate`) switched on.
// Inputs and outputs report the same faults under their own names.
std::expected<std::vector<EventBusInfo>, Vst3HostError> read_event_buses(Vst3Instance& instance,
                                                                         vst3::BusDirection direction,
                                                                         const std::vector<std::uint32_t>& selection,
                                                                         bool activate) {
    const bool input = direction == vst3::kInput;
    const auto unavailable = [&](std::uint32_t index) {
        return input ? Vst3HostError(host_error::EventInputBusUnavailable{index})
                     : Vst3HostError(host_error::EventOutputBusUnavailable{index});
    };
    const std::int32_t count = instance.component->getBusCount(vst3::kEvent, direction);
    // Must come before the unsigned comparison with the count below, where -1 would turn into a
    // huge number and let any index through.
    if (count < 0) {
        return std::unexpected(input ? unavailable(0) : Vst3HostError(host_error::InvalidOutputCapture{}));
    }
    std::vector<EventBusInfo> infos;
    // Room for the whole selection is taken first, so a failed reservation is reported as an error
    // and the list does not grow again while it is filled.
    try {
        infos.reserve(selection.size());
    } catch (const std::bad_alloc&) {
        return std::unexpected(input ? Vst3HostError(host_error::EventInputOverflow{})
                                     : Vst3HostError(host_error::OutputCaptureReserveFailed{}));
    }
    // The list keeps the order of the selection. For inputs it must be ascending by bus, because
    // validate_event_input in render.cpp looks buses up in it by binary search.
    for (const std::uint32_t index : selection) {
        if (index >= std::uint32_t(count)) return std::unexpected(unavailable(index));
        vst3::BusInfo info{};
        const vst3::tresult result = instance.component->getBusInfo(vst3::kEvent, direction, std::int32_t(index), info);
        if (result != kResultOk)
            return abi_call(input ? "getBusInfo(event input)" : "getBusInfo(event output)", result);
        // The plug-in's answer must match the question: info for another media type or direction
        // counts as a bus that is not there.
        if (info.mediaType != vst3::kEvent || info.direction != direction || info.channelCount < 0) {
            return std::unexpected(unavailable(index));
        }
        infos.push_back(
            {text_from_string128(info.name), info.channelCount, index, (info.flags & vst3::kDefaultActive) != 0});
    }
    // Runs only after every selected bus has passed its checks, so one bad index leaves all of
    // them untouched.
    if (activate) {
        for (const EventBusInfo& info : infos) {
            const vst3::tresult result =
                instance.component->activateBus(vst3::kEvent, direction, std::int32_t(info.bus), 1);
            if (result != kResultOk)
                return abi_call(input ? "activateBus(event input)" : "activateBus(event output)", result);
        }
    }
    return infos;
}

// Called twice in a preparation: first to switch the buses on, before the component is activated,
// then to record their channel counts for the capture. Without an event capture it does nothing.
std::expected<void, Vst3HostError> read_capture_buses(Vst3Instance& instance, bool activate) {
    OutputCapture* capture = instance.output_capture.get();
    if (capture == nullptr || !capture->events) return {};
    auto buses = read_event_buses(instance, vst3::kOutput, capture->config.event_buses, activate);
    if (!buses) return std::unexpected(std::move(buses.error()));
    if (activate) return {};
    std::vector<std::pair<std::uint32_t, std::int32_t>> table;
    for (const EventBusInfo& info : *buses) table.emplace_back(info.bus, info.channels);
    if (!capture->events->set_bus_table(std::move(table)))
        return std::unexpected(Vst3HostError(host_error::ProcessorUnavailable{}));
    return {};
}

// Expects a stopped instance. It does not clean up after a failure; it sets the active and
// processing flags right after each step succeeds, so that the caller's stop_instance undoes just
// what was reached.
std::expected<void, Vst3HostError> prepare_after_stop(Vst3Instance& instance, double sample_rate, std::uint64_t block) {
    const bool planar = std::holds_alternative<PlanarLayout>(instance.layout);
    BusShapes shapes;
    if (planar) {
        if (auto agreed = agree_planar_topology(instance); !agreed) return agreed;
    } else {
        auto topology = agree_stereo_topology(instance);
        if (!topology) return std::unexpected(std::move(topology.error()));
        shapes = std::move(topology->shapes);
    }
    // The caller has limited the block to max_block_limit, so it fits the 32-bit field.
    vst3::ProcessSetup setup{instance.offline ? vst3::kOffline : vst3::kRealtime, vst3::kSample32,
                             static_cast<std::int32_t>(block), sample_rate};
    if (const vst3::tresult result = instance.processor->setupProcessing(setup); result != kResultOk) {
        return abi_call("setupProcessing", result);
    }
    if (auto activated = planar ? activate_planar_buses(instance) : activate_stereo_buses(instance, shapes);
        !activated) {
        return activated;
    }
    // Without a selection the first event input is switched on if there is one, and its answer is
    // ignored. With a selection, each chosen bus has to exist and accept activation.
    if (!instance.event_input_selection) {
        if (instance.component->getBusCount(vst3::kEvent, vst3::kInput) >= 1) {
            instance.component->activateBus(vst3::kEvent, vst3::kInput, 0, 1);
        }
    } else if (auto events = read_event_buses(instance, vst3::kInput, *instance.event_input_selection, true); !events) {
        return std::unexpected(std::move(events.error()));
    }
    if (auto activated = read_capture_buses(instance, true); !activated) return activated;
    const vst3::tresult activated = instance.component->setActive(1);
    // kNotImplemented counts as success here and for setProcessing, as a plug-in may have nothing
    // to do in these calls.
    if (activated != kResultOk && activated != vst3::kNotImplemented) return abi_call("setActive(1)", activated);
    instance.active = true;
    if (planar) {
        auto verified = verify_planar_topology(instance);
        if (!verified) return std::unexpected(std::move(verified.error()));
        shapes = std::move(*verified);
    }
    // The event buses are read again because activation can change them. What is stored for
    // checking events is therefore the state of the active plug-in.
    if (auto read = read_capture_buses(instance, false); !read) return read;
    if (instance.event_input_selection) {
        auto events = read_event_buses(instance, vst3::kInput, *instance.event_input_selection, false);
        if (!events) return std::unexpected(std::move(events.error()));
        instance.event_input_buses = std::move(*events);
    }
    // Buffers of the same shape are kept. They are still sized every time, since the block length
    // may have changed, and before processing starts, since they must be ready for the first
    // block.
    if (!shapes_match(instance.buses, shapes)) instance.buses = build_prepared_buses(shapes);
    size_prepared_buses(instance.buses, block);
    const vst3::tresult processing = instance.processor->setProcessing(1);
    if (processing != kResultOk && processing != vst3::kNotImplemented) return abi_call("setProcessing(1)", processing);
    instance.processing = true;
    return {};
}

}  // namespace

// Each recorder may be missing on its own. The stored frame count is left alone, and belongs to a
// block only while completed is set.
void reset_output_capture(Vst3Instance& instance) {
    if (OutputCapture* capture = instance.output_capture.get()) {
        if (capture->events) capture->events->reset();
        if (capture->parameters) capture->parameters->reset();
        capture->completed = false;
    }
}

// Undoes the start in reverse order. The flags are cleared whatever the plug-in answers, so a
// second call makes no plug-in call.
void stop_instance(Vst3Instance& instance) {
    if (instance.processing) instance.processor->setProcessing(0);
    instance.processing = false;
    if (instance.active) instance.component->setActive(0);
    instance.active = false;
    instance.prepared = false;
}

std::expected<void, Vst3HostError> prepare_processing(Vst3Instance& instance, double sample_rate,
                                                      std::uint64_t max_block) {
    // Both limits are accepted; NaN and infinities are caught first.
    if (!std::isfinite(sample_rate) || sample_rate < 8000 || sample_rate > 384000) {
        return invalid_config("invalid rate " + base::shortest_float_text(sample_rate));
    }
    // 0 becomes 64, 500 stays and 10000 becomes 8192. A larger host block still works, since
    // rendering cuts it into chunks of at most this size.
    const std::uint64_t block = std::clamp(max_block, min_block, max_block_limit);
    HostComponentHandler& handler = *instance.handler;
    // A larger earlier preparation serves smaller blocks: prepared for 1024, a request for 512
    // returns here, while the reverse prepares anew. Rates less than half a hertz apart count as
    // equal, and the stored rate then stays.
    if (instance.active && instance.processing && instance.prepared &&
        std::abs(instance.sample_rate - sample_rate) < 0.5 && instance.max_block >= block &&
        handler.io_changes() == instance.io_generation) {
        return {};
    }
    handler.note_preparation();
    stop_instance(instance);
    reset_output_capture(instance);
    // Taken before any bus is read, so that a change reported while preparing shows up as a
    // different count below.
    const std::uint32_t io_seen = handler.io_changes();
    auto prepared = prepare_after_stop(instance, sample_rate, block);
    if (!prepared) {
        stop_instance(instance);
        return prepared;
    }
    instance.io_generation = io_seen;
    // The buses changed while they were being agreed, so what was read may be out of date. The
    // instance is stopped and the caller has to prepare again.
    if (handler.io_changes() != io_seen) {
        stop_instance(instance);
        return std::unexpected(Vst3HostError(host_error::AudioLayoutNeedsPreparation{}));
    }
    instance.sample_rate = sample_rate;
    instance.max_block = block;
    instance.prepared = true;
    return {};
}

}  // namespace tarvel::vst3host
