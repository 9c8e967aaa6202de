#pragma once
// The audio buses agreed with a plug-in and the sample buffers behind them. The buffers are made at
// preparation, maximum-block samples per channel, so processing only copies into and out of them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vst3-abi/processing.hpp"

namespace tarvel::vst3host {

// The layout every program insert uses: main stereo in and out, optionally a sidechain input bus.
struct StereoInsertLayout {
    std::optional<std::uint32_t> sidechain;
    friend bool operator==(const StereoInsertLayout&, const StereoInsertLayout&) = default;
};

struct AudioBusBinding {
    std::uint32_t bus = 0;
    std::optional<std::uint64_t> arrangement;
    friend bool operator==(const AudioBusBinding&, const AudioBusBinding&) = default;
};

// Chosen buses of each direction, each with all of its own channels.
struct PlanarLayout {
    std::vector<AudioBusBinding> inputs;
    std::vector<AudioBusBinding> outputs;
    friend bool operator==(const PlanarLayout&, const PlanarLayout&) = default;
};

using AudioLayout = std::variant<StereoInsertLayout, PlanarLayout>;

// One audio bus as the plug-in reports it (planar layout).
struct AudioBusInfo {
    std::optional<std::uint64_t> arrangement{};
    std::string name{};
    std::int32_t channels = 0;
    std::uint32_t bus = 0;
    std::uint8_t bus_type = 0;
    bool default_active = false;
    bool control_voltage = false;
};

struct EventBusInfo {
    std::string name;
    std::int32_t channels = 0;
    std::uint32_t bus = 0;
    bool default_active = false;
};

struct BusShape {
    std::uint64_t channels = 0;
    bool active = false;
    friend bool operator==(const BusShape&, const BusShape&) = default;
};

struct BusShapes {
    std::vector<BusShape> inputs;
    std::vector<BusShape> outputs;
};

struct PreparedBus {
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
    bool active = false;
};

struct PreparedBuses {
    bool sidechain_present = false;
    std::uint64_t sidechain_index = 0;
    std::vector<PreparedBus> inputs;
    std::vector<PreparedBus> outputs;
    std::vector<vst3::AudioBusBuffers> input_buffers;
    std::vector<vst3::AudioBusBuffers> output_buffers;
};

// A sidechain signal for one block: one mono slice, or a left and a right slice.
struct SidechainSignal {
    std::span<const float> left;
    std::optional<std::span<const float>> right;
};

[[nodiscard]] bool shapes_match(const PreparedBuses& buses, const BusShapes& shapes);
[[nodiscard]] PreparedBuses build_prepared_buses(const BusShapes& shapes);
// Every channel buffer exactly `max_block` samples (new samples 0), pointers refreshed.
void size_prepared_buses(PreparedBuses& buses, std::uint64_t max_block);

// Writes the block's input into the buses (`frames` never above the prepared maximum block) and
// refreshes the `AudioBusBuffers` arrays handed to `process`.
void fill_stereo_inputs(PreparedBuses& buses, std::span<const float> left, std::span<const float> right,
                        const std::optional<SidechainSignal>& sidechain);
// Copies the main output back. A non-finite sample is written as 0; returns whether any was.
bool read_stereo_output(const PreparedBuses& buses, std::span<float> left, std::span<float> right, std::size_t frames);

}  // namespace tarvel::vst3host
