/*
 * Builds the per-bus sample storage, fills it from a stereo signal with an optional sidechain, and
 * reads the main output back. build_prepared_buses creates the buses with empty channels, and
 * size_prepared_buses must follow before any filling, since it gives the channels their length and
 * collects their pointers. After that, each block goes through fill_stereo_inputs, the plug-in's
 * processing, then read_stereo_output. The AudioBusBuffers entries hold raw pointers into the
 * PreparedBus vectors, so resizing a channel by other means, or copying the whole structure,
 * leaves them aimed at the old storage.
 */
#include "vst3-host-core/runtime/buses.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tarvel::vst3host {
namespace {

PreparedBus make_bus(const BusShape& shape) {
    PreparedBus bus;
    bus.channels.resize(static_cast<std::size_t>(shape.channels));
    bus.active = shape.active;
    return bus;
}

vst3::AudioBusBuffers buffers_of(PreparedBus& bus, bool silent) {
    vst3::AudioBusBuffers buffers{};
    buffers.numChannels = static_cast<std::int32_t>(bus.channels.size());
    const std::size_t channels = bus.channels.size();
    // One bit per channel, so two channels give binary 11. From 64 channels on, the shift would be
    // undefined, hence the separate all-ones case.
    const std::uint64_t all = channels >= 64 ? ~0ull : ((1ull << channels) - 1);
    // An inactive bus is flagged silent whatever the caller asks for.
    buffers.silenceFlags = (silent || !bus.active) ? all : 0;
    buffers.channelBuffers32 = channels == 0 ? nullptr : bus.pointers.data();
    return buffers;
}

// A one-channel bus gets the average; wider buses get left and right in channels 0 and 1.
void write_pair(PreparedBus& bus, std::span<const float> left, std::span<const float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    if (bus.channels.empty()) return;
    if (bus.channels.size() == 1) {
        for (std::size_t i = 0; i < n; ++i) bus.channels[0][i] = (left[i] + right[i]) * 0.5f;
        return;
    }
    std::copy_n(left.begin(), n, bus.channels[0].begin());
    std::copy_n(right.begin(), n, bus.channels[1].begin());
    // Clears what an earlier block may have left in the channels beyond the stereo pair.
    for (std::size_t c = 2; c < bus.channels.size(); ++c) std::fill_n(bus.channels[c].begin(), n, 0.0f);
}

// Copies samples, writing 0 for NaN and infinities (all exponent bits set); branch-free so that
// the compiler vectorises it. Returns whether any sample was replaced.
bool copy_finite(const float* in, float* out, std::size_t n) {
    std::uint32_t replaced = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(in[i]);
        const std::uint32_t bad = (bits & 0x7F800000u) == 0x7F800000u;
        replaced |= bad;
        // When bad is 1 the mask is 0 and the sample becomes 0. When bad is 0, the unsigned
        // subtraction wraps to all ones and the sample keeps its exact bits.
        out[i] = std::bit_cast<float>(bits & (bad - 1u));
    }
    return replaced != 0;
}

void zero(PreparedBus& bus, std::size_t n) {
    for (auto& channel : bus.channels) std::fill_n(channel.begin(), std::min(n, channel.size()), 0.0f);
}

}  // namespace

// Compares bus counts, channel counts and active flags, in order. Block length is not part of it,
// so a match says nothing about whether the buffers are long enough.
bool shapes_match(const PreparedBuses& buses, const BusShapes& shapes) {
    const auto same = [](const std::vector<PreparedBus>& have, const std::vector<BusShape>& want) {
        if (have.size() != want.size()) return false;
        for (std::size_t i = 0; i < have.size(); ++i) {
            if (have[i].channels.size() != want[i].channels || have[i].active != want[i].active) return false;
        }
        return true;
    };
    return same(buses.inputs, shapes.inputs) && same(buses.outputs, shapes.outputs);
}

PreparedBuses build_prepared_buses(const BusShapes& shapes) {
    PreparedBuses buses;
    for (const BusShape& shape : shapes.inputs) buses.inputs.push_back(make_bus(shape));
    for (const BusShape& shape : shapes.outputs) buses.outputs.push_back(make_bus(shape));
    // Bus 0 is the main input, so the search starts at 1 and stops at the first active bus. With
    // buses active, inactive, active, the sidechain index is 2. Further active inputs are simply
    // zeroed on each block.
    for (std::size_t i = 1; i < shapes.inputs.size(); ++i) {
        if (shapes.inputs[i].active) {
            buses.sidechain_present = true;
            buses.sidechain_index = i;
            break;
        }
    }
    buses.input_buffers.resize(buses.inputs.size());
    buses.output_buffers.resize(buses.outputs.size());
    return buses;
}

void size_prepared_buses(PreparedBuses& buses, std::uint64_t max_block) {
    for (auto* side : {&buses.inputs, &buses.outputs}) {
        for (PreparedBus& bus : *side) {
            bus.pointers.clear();
            for (auto& channel : bus.channels) {
                channel.assign(static_cast<std::size_t>(max_block), 0.0f);
                // The pointer is taken after assign, which may move the channel's storage.
                bus.pointers.push_back(channel.data());
            }
        }
    }
    // The arrays are made in a second pass because push_back can move a pointer list while it is
    // still growing.
    for (std::size_t i = 0; i < buses.inputs.size(); ++i) buses.input_buffers[i] = buffers_of(buses.inputs[i], false);
    for (std::size_t i = 0; i < buses.outputs.size(); ++i) {
        buses.output_buffers[i] = buffers_of(buses.outputs[i], false);
    }
}

void fill_stereo_inputs(PreparedBuses& buses, std::span<const float> left, std::span<const float> right,
                        const std::optional<SidechainSignal>& sidechain) {
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < buses.inputs.size(); ++i) {
        PreparedBus& bus = buses.inputs[i];
        if (i == 0) {
            write_pair(bus, left, right);
        } else if (buses.sidechain_present && i == buses.sidechain_index && sidechain) {
            if (sidechain->right) {
                write_pair(bus, sidechain->left, *sidechain->right);
            } else if (!bus.channels.empty()) {
                std::copy_n(sidechain->left.begin(), std::min(n, sidechain->left.size()), bus.channels[0].begin());
            }
        } else {
            // Covers the sidechain bus too when no signal came for this block, along with inputs
            // that have no source.
            zero(bus, n);
        }
    }
    for (std::size_t i = 0; i < buses.outputs.size(); ++i) {
        if (i == 0) {
            // The main output starts out holding the input, so a plug-in that leaves it untouched
            // yields the dry signal, or its average on a one-channel bus.
            write_pair(buses.outputs[i], left, right);
        } else {
            zero(buses.outputs[i], n);
        }
    }
    for (std::size_t i = 0; i < buses.inputs.size(); ++i) {
        // Rebuilt on each block, because the sidechain can come and go and the plug-in can change
        // the flags in these structures. An unfed sidechain has been zeroed above and is marked
        // silent here.
        const bool unfed_sidechain = buses.sidechain_present && i == buses.sidechain_index && !sidechain;
        buses.input_buffers[i] = buffers_of(buses.inputs[i], unfed_sidechain);
    }
    for (std::size_t i = 0; i < buses.outputs.size(); ++i) {
        buses.output_buffers[i] = buffers_of(buses.outputs[i], false);
    }
}

bool read_stereo_output(const PreparedBuses& buses, std::span<float> left, std::span<float> right, std::size_t frames) {
    // Without a main output channel, left and right keep what they held and nothing counts as
    // replaced.
    if (buses.outputs.empty() || buses.outputs[0].channels.empty()) return false;
    const auto& channels = buses.outputs[0].channels;
    const auto& source_left = channels[0];
    // A one-channel output is copied to both sides.
    const auto& source_right = channels.size() > 1 ? channels[1] : channels[0];
    const std::size_t n = std::min({frames, left.size(), right.size()});
    const bool replaced_left = copy_finite(source_left.data(), left.data(), n);
    const bool replaced_right = copy_finite(source_right.data(), right.data(), n);
    return replaced_left || replaced_right;
}

}  // namespace tarvel::vst3host
