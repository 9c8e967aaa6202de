/*
 * Turns incoming MIDI controller events into parameter changes, using the assignments a plug-in's
 * controller publishes. prepare_midi_mapping reads those assignments once into a sorted table and
 * stamps it with the handler's change counter. For a block, map_controller_events looks events up
 * in that table and leaves one change per parameter and position. mapped_chunk_end then limits a
 * chunk to what the parameter queues can hold, and write_mapped_changes fills the queues for it.
 * The last two must be given the same start, because both decide from it where extra hold points
 * go.
 */
#include "vst3-host-core/runtime/midi_mapping.hpp"

#include <algorithm>
#include <climits>

#include "base-core/unit_range.hpp"
#include "vst3-host-core/runtime/instance.hpp"

namespace tarvel::vst3host {
namespace {

using vst3::kResultOk;

// Inclusive, so read_mapping1 asks about 130 numbers, 0 to 129, for each channel.
constexpr std::uint16_t max_midi1_controller = 129;
// The largest signed 32-bit value. It bounds the configured limit and the queue count.
constexpr std::uint64_t max_config_value = 2147483647;

std::unexpected<Vst3HostError> invalid_mapping() {
    return std::unexpected(Vst3HostError(host_error::InvalidMidiMapping{}));
}

// Kind 0 is judged by controller alone; kinds 1 and 2 by bank and index, each at most 127. Other
// kinds are refused. Plug-in assignments and incoming events go through the same test.
bool valid_key(const ControllerKey& key) {
    if (key.kind == 0) return key.controller <= max_midi1_controller;
    return key.kind <= 2 && key.bank <= 127 && key.index <= 127;
}

// A configured event input bus; channels lies between 0 and 16 once configured_buses has filled
// it.
struct BusChannels {
    std::uint32_t bus;
    std::int32_t channels;
};

// Collects assignments against the configured buses and the limit.
class AssignmentTable {
public:
    // Keeps a reference to buses, so that vector must outlive the table.
    AssignmentTable(const std::vector<BusChannels>& buses, std::uint64_t limit) : buses_(buses), limit_(limit) {}

    // Has three outcomes. A malformed assignment is an error whichever bus it names, a valid one
    // for a bus that is not configured is silently dropped, and the rest are stored.
    std::expected<void, Vst3HostError> add(std::int32_t bus, std::int32_t channel, ControllerKey key,
                                           vst3::ParamID parameter) {
        if (bus < 0 || channel < 0 || channel > 15 || parameter == vst3::kNoParamId || !valid_key(key)) {
            return invalid_mapping();
        }
        // The configured index is unsigned and the plug-in's is signed, so the comparison is
        // widened to 64 bits to keep large values from matching by wrap-around.
        const auto it = std::find_if(buses_.begin(), buses_.end(),
                                     [&](const BusChannels& b) { return std::int64_t(b.bus) == bus; });
        if (it == buses_.end()) return {};
        if (channel >= it->channels) return invalid_mapping();
        // Only stored entries count, so dropped buses use up none of the limit. Duplicates do
        // count, as they are removed later. With a limit of 2, the third entry fails.
        if (entries.size() >= limit_) return std::unexpected(Vst3HostError(host_error::MidiMappingLimit{limit_}));
        entries.push_back({bus, std::uint8_t(channel), key, parameter});
        return {};
    }

    std::vector<Assignment> entries;

private:
    const std::vector<BusChannels>& buses_;
    std::uint64_t limit_;
};

// Looks up the channel count of each requested bus and refuses an index the component does not
// have. With no buses requested, the component is not asked at all.
std::expected<std::vector<BusChannels>, Vst3HostError> configured_buses(vst3::IComponent& component,
                                                                        const std::vector<std::uint32_t>& buses) {
    std::vector<BusChannels> table;
    if (buses.empty()) return table;
    const std::int32_t count = component.getBusCount(vst3::kEvent, vst3::kInput);
    for (const std::uint32_t index : buses) {
        // count is tested for being below 1 before the cast, since a negative count would turn
        // into a huge unsigned one and let the index through.
        if (count < 1 || index >= std::uint32_t(count)) return invalid_mapping();
        vst3::BusInfo info{};
        const vst3::tresult result = component.getBusInfo(vst3::kEvent, vst3::kInput, std::int32_t(index), info);
        if (result != kResultOk)
            return std::unexpected(Vst3HostError(host_error::AbiCall{"getBusInfo(event input)", result}));
        if (info.mediaType != vst3::kEvent || info.direction != vst3::kInput || info.channelCount < 0) {
            return invalid_mapping();
        }
        // Capped at 16 because assignments and events address channels 0 to 15.
        table.push_back({index, std::min(info.channelCount, 16)});
    }
    return table;
}

std::expected<void, Vst3HostError> read_mapping2(vst3::IMidiMapping2& mapping, AssignmentTable& table,
                                                 std::uint64_t limit) {
    // A negative count is a plug-in fault; counting it as 0 keeps the limit check meaningful.
    const auto count_of = [](std::int32_t count) { return std::uint64_t(std::max(count, 0)); };
    const std::uint64_t a = count_of(mapping.getNumMidi1ControllerAssignments(vst3::kInput));
    const std::uint64_t b = count_of(mapping.getNumMidi2ControllerAssignments(vst3::kInput));
    // Tested before the lists are allocated, so a plug-in cannot force a large allocation by its
    // count. The counts were widened to 64 bits, so the sum cannot overflow.
    if (a + b > limit) return std::unexpected(Vst3HostError(host_error::MidiMappingLimit{limit}));
    if (a > 0) {
        std::vector<vst3::Midi1ControllerParamIDAssignment> list(a);
        const vst3::tresult result =
            mapping.getMidi1ControllerAssignments(vst3::kInput, {std::uint32_t(a), list.data()});
        if (result != kResultOk) {
            return std::unexpected(Vst3HostError(host_error::AbiCall{"getMidi1ControllerAssignments", result}));
        }
        for (const auto& entry : list) {
            if (entry.controller < 0) return invalid_mapping();
            ControllerKey key{.kind = 0, .controller = std::uint16_t(entry.controller)};
            if (auto added = table.add(entry.busIndex, entry.channel, key, entry.pId); !added) return added;
        }
    }
    if (b > 0) {
        std::vector<vst3::Midi2ControllerParamIDAssignment> list(b);
        const vst3::tresult result =
            mapping.getMidi2ControllerAssignments(vst3::kInput, {std::uint32_t(b), list.data()});
        if (result != kResultOk) {
            return std::unexpected(Vst3HostError(host_error::AbiCall{"getMidi2ControllerAssignments", result}));
        }
        for (const auto& entry : list) {
            // Registered controllers become kind 1 and the others kind 2, which keeps equal bank
            // and index pairs of the two sorts apart.
            ControllerKey key{.kind = std::uint8_t(entry.controller.registered ? 1 : 2),
                              .bank = entry.controller.bank,
                              .index = entry.controller.index};
            if (auto added = table.add(entry.busIndex, entry.channel, key, entry.pId); !added) return added;
        }
    }
    return {};
}

// The older interface has no list to fetch, so every number is tried on each channel of each bus:
// a 16-channel bus takes 16 * 130 = 2080 calls.
std::expected<void, Vst3HostError> read_mapping1(vst3::IMidiMapping& mapping, AssignmentTable& table,
                                                 const std::vector<BusChannels>& buses) {
    for (const BusChannels& bus : buses) {
        for (std::int32_t channel = 0; channel < bus.channels; ++channel) {
            for (std::int16_t number = 0; number <= std::int16_t(max_midi1_controller); ++number) {
                // Reset for each call. If the plug-in reports success without writing an id, add
                // sees kNoParamId and refuses the mapping.
                vst3::ParamID id = vst3::kNoParamId;
                const vst3::tresult result =
                    mapping.getMidiControllerAssignment(std::int32_t(bus.bus), std::int16_t(channel), number, id);
                if (result == kResultOk) {
                    ControllerKey key{.kind = 0, .controller = std::uint16_t(number)};
                    if (auto added = table.add(std::int32_t(bus.bus), channel, key, id); !added) return added;
                } else if (result != vst3::kResultFalse && result != vst3::kNotImplemented &&
                           result != vst3::kInvalidArgument) {
                    return std::unexpected(Vst3HostError(host_error::AbiCall{"getMidiControllerAssignment", result}));
                }
            }
        }
    }
    return {};
}

// Leaves out the parameter, so it matches the whole run of assignments that one controller address
// drives.
bool same_address(const Assignment& a, const ControllerEvent& e) {
    return a.bus == e.bus && a.channel == e.channel && a.key == e.key;
}

}  // namespace

// Works on local copies and commits at the very end, so an error leaves the instance's earlier
// mapping and queues as they were.
std::expected<void, Vst3HostError> prepare_midi_mapping(Vst3Instance& instance, const MidiMappingConfig& config) {
    // Read before the plug-in is asked anything, so a change announced during the reading is
    // noticed by the second look below.
    const std::uint32_t generation = instance.handler->midi_mapping_changes();
    MidiMappingConfig sorted = config;
    std::sort(sorted.buses.begin(), sorted.buses.end());
    if (std::adjacent_find(sorted.buses.begin(), sorted.buses.end()) != sorted.buses.end() ||
        sorted.limit > max_config_value) {
        return invalid_mapping();
    }
    auto buses = configured_buses(*instance.component, sorted.buses);
    if (!buses) return std::unexpected(std::move(buses.error()));
    AssignmentTable table(*buses, sorted.limit);
    // Only a separate controller is asked. For a single-object plug-in, or with no buses, the
    // result is a valid mapping with no assignments.
    if (!sorted.buses.empty() && instance.controller_separate) {
        // The newer interface wins when present. If it fails, the error is returned and the older
        // one is not tried.
        if (auto mapping2 = ComPtr<vst3::IMidiMapping2>::query(instance.controller.get())) {
            if (auto read = read_mapping2(*mapping2, table, sorted.limit); !read) return read;
        } else if (auto mapping1 = ComPtr<vst3::IMidiMapping>::query(instance.controller.get())) {
            if (auto read = read_mapping1(*mapping1, table, *buses); !read) return read;
        }
    }
    MidiMapping mapping{.config = std::move(sorted), .assignments = std::move(table.entries), .generation = generation};
    // map_controller_events does a binary search over this order, and std::unique needs equal
    // entries side by side.
    std::sort(mapping.assignments.begin(), mapping.assignments.end());
    mapping.assignments.erase(std::unique(mapping.assignments.begin(), mapping.assignments.end()),
                              mapping.assignments.end());
    std::vector<std::uint32_t> parameters;
    for (const Assignment& a : mapping.assignments) parameters.push_back(a.parameter);
    std::sort(parameters.begin(), parameters.end());
    // Counts distinct parameters, since several controllers may drive the same one and share its
    // queue: ids 7, 7, 9 give 2.
    mapping.mapped_parameters = std::uint64_t(std::unique(parameters.begin(), parameters.end()) - parameters.begin());

    ComPtr<InputParameterChanges> larger;
    const std::uint64_t previous = instance.midi_mapping ? instance.midi_mapping->mapped_parameters : 0;
    if (mapping.mapped_parameters > previous) {
        // Leaves room for automation lanes beside the mapped parameters. Ten parameters with a
        // lane_limit of 64 need 10 + 64 + 128 = 202 queues.
        const std::uint64_t queues = mapping.mapped_parameters + instance.lane_limit + 128;
        if (queues > max_config_value) return invalid_mapping();
        larger = InputParameterChanges::create(static_cast<std::size_t>(queues));
    }
    // The counter has moved, so the assignments just read may be stale. The caller gets an error
    // and nothing is committed.
    if (instance.handler->midi_mapping_changes() != generation) {
        return std::unexpected(Vst3HostError(host_error::MidiMappingChanged{}));
    }
    if (larger) instance.input_params = std::move(larger);
    instance.midi_mapping = std::move(mapping);
    return {};
}

// Resolves a block's events into changes sorted by parameter and then position. The capacity of
// scratch is the block's limit, so the caller must reserve it beforehand. One bad event refuses
// the whole batch and is named by its index.
std::expected<MappedBlock, Vst3HostError> map_controller_events(const Vst3Instance& instance,
                                                                std::span<const ControllerEvent> events,
                                                                std::vector<MappedChange>& scratch,
                                                                std::uint64_t frames,
                                                                const AutomationInput& automation) {
    // With no events, a missing or outdated mapping is not an error.
    if (events.empty()) return MappedBlock{};
    if (!instance.midi_mapping) return std::unexpected(Vst3HostError(host_error::MidiMappingNotPrepared{}));
    const MidiMapping& mapping = *instance.midi_mapping;
    if (instance.handler->midi_mapping_changes() != mapping.generation) {
        return std::unexpected(Vst3HostError(host_error::MidiMappingChanged{}));
    }
    scratch.clear();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ControllerEvent& event = events[i];
        if (event.bus < 0 || event.channel > 15 || !valid_key(event.key) || event.position < 0 ||
            std::uint64_t(event.position) >= frames || !base::in_unit_range(event.value)) {
            return std::unexpected(Vst3HostError(host_error::InvalidControllerEvent{i}));
        }
        // Parameter 0 is the lowest id, so the search lands on the first assignment for this
        // address and the loop walks on from there. One event can therefore change several
        // parameters.
        const Assignment probe{event.bus, event.channel, event.key, 0};
        auto it = std::lower_bound(mapping.assignments.begin(), mapping.assignments.end(), probe);
        for (; it != mapping.assignments.end() && same_address(*it, event); ++it) {
            // An automation lane for the parameter takes precedence, and the controller's change
            // is dropped.
            if (has_lane_for(automation, it->parameter)) continue;
            // Stopping at capacity keeps push_back from ever reallocating scratch. Changes that
            // the later merge would remove count as well.
            if (scratch.size() >= scratch.capacity()) {
                return std::unexpected(Vst3HostError(host_error::MidiBlockLimit{scratch.capacity()}));
            }
            scratch.push_back({event.position, event.value, i, it->parameter});
        }
    }
    stable_sort_events(scratch, [](const MappedChange& a, const MappedChange& b) {
        if (a.parameter != b.parameter) return a.parameter < b.parameter;
        if (a.position != b.position) return a.position < b.position;
        // Puts the latest arrival first, because std::unique keeps the first of equals. If events
        // 3 and 5 set the same parameter at position 10, the value of event 5 survives.
        return a.arrival > b.arrival;
    });
    scratch.erase(std::unique(scratch.begin(), scratch.end(),
                              [](const MappedChange& a, const MappedChange& b) {
                                  return a.parameter == b.parameter && a.position == b.position;
                              }),
                  scratch.end());
    return MappedBlock{true, mapping.generation, scratch};
}

namespace {

// Calls `visit(change, previous)` for each change of each parameter, `previous` being the one before
// it (null for a parameter's first change).
template <class Visit>
void for_each_change(const MappedBlock& mapped, Visit visit) {
    // Relies on the changes being grouped by parameter, as map_controller_events leaves them.
    for (std::size_t i = 0; i < mapped.changes.size(); ++i) {
        const MappedChange* previous =
            i > 0 && mapped.changes[i - 1].parameter == mapped.changes[i].parameter ? &mapped.changes[i - 1] : nullptr;
        visit(mapped.changes[i], previous);
    }
}

// Tells whether the old value must be repeated one sample before a change, so that a plug-in
// interpolating between points gets a step and not a ramp. With start 0, a change at 100 after one
// at 40 needs a hold at 99; after one at 99 it does not. A change at start itself gets none, as
// the hold would fall before the chunk.
bool needs_hold(const MappedChange& change, const MappedChange* previous, std::uint64_t start) {
    return std::uint64_t(change.position) > start && previous != nullptr && previous->position < change.position - 1;
}

}  // namespace

// Shortens a chunk so that no parameter needs more than queue_point_capacity points in it. With a
// capacity of 4 and changes at 10, 20 and 30, the cost is 1 + 2 + 2 = 5, so the chunk ends at 30
// and that change moves to the next one. Since end only shrinks, later parameters are counted
// against the shorter chunk.
std::uint64_t mapped_chunk_end(const MappedBlock& mapped, std::uint64_t start, std::uint64_t candidate_end) {
    std::uint64_t end = candidate_end;
    std::uint32_t parameter = 0;
    std::uint64_t count = 0;
    bool first = true;
    for_each_change(mapped, [&](const MappedChange& change, const MappedChange* previous) {
        if (first || change.parameter != parameter) parameter = change.parameter, count = 0, first = false;
        const auto position = std::uint64_t(change.position);
        if (position < start || position >= end) return;
        count += needs_hold(change, previous, start) ? 2 : 1;
        if (count > queue_point_capacity) end = position;
    });
    return end;
}

// Writes the changes from start up to but not including end, with offsets relative to start, and
// returns how many queues it took. After an error, some queues may already hold points.
std::expected<std::size_t, AutomationError> write_mapped_changes(const MappedBlock& mapped,
                                                                 InputParameterChanges& changes, std::uint64_t start,
                                                                 std::uint64_t end) {
    std::size_t written = 0;
    InputParamQueue* queue = nullptr;
    std::optional<std::uint32_t> current;
    bool ok = true;
    for_each_change(mapped, [&](const MappedChange& change, const MappedChange* previous) {
        const auto position = std::uint64_t(change.position);
        // The visitor cannot break out of the loop, so ok turns the remaining calls into no-ops
        // after a failure.
        if (!ok || position < start || position >= end) return;
        // An empty optional differs from every id, so the first change takes a queue even when its
        // parameter is 0.
        if (current != change.parameter) {
            current = change.parameter;
            queue = changes.take_idle(change.parameter);
            ++written;
            if (queue == nullptr) {
                ok = false;
                return;
            }
        }
        // The hold goes in first to keep offsets rising: with start 64, a change at 100 writes the
        // previous value at 35 and the new one at 36. needs_hold requires a position after start,
        // so the offset cannot be negative.
        if (needs_hold(change, previous, start)) {
            ok = queue->append(std::int32_t(position - start - 1), previous->value);
        }
        ok = ok && queue->append(std::int32_t(position - start), change.value);
    });
    if (!ok) return std::unexpected(AutomationError{automation_error::QueueUnavailable{}});
    return written;
}

// Position 0 is the start of the whole block, not of a chunk within it.
bool mapped_at_block_start(const MappedBlock& mapped, std::uint32_t parameter) {
    return std::any_of(mapped.changes.begin(), mapped.changes.end(),
                       [&](const MappedChange& c) { return c.parameter == parameter && c.position == 0; });
}

}  // namespace tarvel::vst3host
