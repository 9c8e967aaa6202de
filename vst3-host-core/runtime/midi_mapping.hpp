#pragma once
// MIDI controllers to parameters. A plug-in names which parameter each controller drives; the host
// asks once (preparing a mapping) and then turns a block's controller events into stepped parameter
// changes, chunk by chunk, within each queue's 32 points.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "vst3-host-core/com/parameter_changes.hpp"
#include "vst3-host-core/error.hpp"
#include "vst3-host-core/runtime/automation.hpp"

namespace tarvel::vst3host {

class Vst3Instance;

struct MidiMappingConfig {
    std::vector<std::uint32_t> buses;
    std::uint64_t limit = 0;
    friend bool operator==(const MidiMappingConfig&, const MidiMappingConfig&) = default;
};

// kind 0: MIDI 1.0 controller number 0..129 (128 aftertouch, 129 pitch bend); kind 1: MIDI 2.0
// registered controller, kind 2: assignable controller, each by bank and index.
struct ControllerKey {
    std::uint8_t kind = 0;
    std::uint16_t controller = 0;
    std::uint8_t bank = 0;
    std::uint8_t index = 0;
    friend auto operator<=>(const ControllerKey&, const ControllerKey&) = default;
};

struct Assignment {
    std::int32_t bus = 0;
    std::uint8_t channel = 0;
    ControllerKey key;
    std::uint32_t parameter = 0;
    friend auto operator<=>(const Assignment&, const Assignment&) = default;
};

struct MidiMapping {
    MidiMappingConfig config;
    std::vector<Assignment> assignments;  // sorted, no exact duplicates
    std::uint64_t mapped_parameters = 0;
    std::uint32_t generation = 0;
};

struct ControllerEvent {
    std::int64_t position = 0;
    double value = 0;
    ControllerKey key;
    std::int32_t bus = 0;
    std::uint8_t channel = 0;
};

struct MappedChange {
    std::int64_t position = 0;
    double value = 0;
    std::uint64_t arrival = 0;
    std::uint32_t parameter = 0;
};

// A block's mapped changes; `in_use` false when the block has no controller events.
struct MappedBlock {
    bool in_use = false;
    std::uint32_t generation = 0;
    std::span<const MappedChange> changes;  // sorted by parameter, then position
};

[[nodiscard]] std::expected<void, Vst3HostError> prepare_midi_mapping(Vst3Instance& instance,
                                                                      const MidiMappingConfig& config);
// `scratch` is the caller's room for the block's changes; its capacity is the per-block limit.
[[nodiscard]] std::expected<MappedBlock, Vst3HostError> map_controller_events(const Vst3Instance& instance,
                                                                              std::span<const ControllerEvent> events,
                                                                              std::vector<MappedChange>& scratch,
                                                                              std::uint64_t frames,
                                                                              const AutomationInput& automation);
[[nodiscard]] std::uint64_t mapped_chunk_end(const MappedBlock& mapped, std::uint64_t start,
                                             std::uint64_t candidate_end);
[[nodiscard]] std::expected<std::size_t, AutomationError> write_mapped_changes(const MappedBlock& mapped,
                                                                               InputParameterChanges& changes,
                                                                               std::uint64_t start, std::uint64_t end);
[[nodiscard]] bool mapped_at_block_start(const MappedBlock& mapped, std::uint32_t parameter);

}  // namespace tarvel::vst3host
