#pragma once
// One live plug-in class of a loaded module, and the shared handle through which the insert slot,
// the editors and the audio thread use it. Creation connects component and controller, restores
// state and prepares processing in one call; dropping the instance tears it down in a fixed order
// and releases the module last.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vst3-abi/processing.hpp"
#include "vst3-host-core/bundle/module_registry.hpp"
#include "vst3-host-core/com/component_handler.hpp"
#include "vst3-host-core/com/event_list.hpp"
#include "vst3-host-core/com/host_application.hpp"
#include "vst3-host-core/com/output_capture.hpp"
#include "vst3-host-core/com/parameter_changes.hpp"
#include "vst3-host-core/com/poison_mutex.hpp"
#include "vst3-host-core/error.hpp"
#include "vst3-host-core/model/descriptor.hpp"
#include "vst3-host-core/runtime/buses.hpp"
#include "vst3-host-core/runtime/midi_mapping.hpp"

namespace tarvel::vst3host {

inline constexpr std::size_t input_queue_count = 256;
inline constexpr std::size_t input_event_capacity = 256;
// Room for what a plug-in reports when nobody captures it (meters, latency); the points are dropped.
inline constexpr std::size_t uncaptured_output_queues = 64;
inline constexpr std::size_t uncaptured_output_points = 512;

struct PrepareRequest {
    double sample_rate = 48000;
    std::uint64_t max_block = 512;
    bool offline = false;
};

// Saved state as bytes; either side may be absent. Each is at most 128 MiB (the stream's capacity).
struct InstanceStateBytes {
    std::optional<std::vector<std::uint8_t>> component;
    std::optional<std::vector<std::uint8_t>> controller;
    friend bool operator==(const InstanceStateBytes&, const InstanceStateBytes&) = default;
};

class Vst3Instance {
public:
    Vst3Instance() = default;
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;
    // Teardown: stop, disconnect, unhook the handler, terminate controller then component, release
    // every interface, and the module last.
    ~Vst3Instance();

    std::shared_ptr<ModuleHandle> module;
    PluginDescriptor descriptor;
    ComPtr<vst3::IComponent> component;
    ComPtr<vst3::IAudioProcessor> processor;
    ComPtr<HostApplication> host;
    ComPtr<HostComponentHandler> handler;
    ComPtr<vst3::IEditController> controller;
    bool controller_separate = false;
    bool connected = false;
    bool active = false;
    bool processing = false;
    bool offline = false;
    bool prepared = false;
    double sample_rate = 0;
    std::uint64_t max_block = 0;
    std::uint32_t io_generation = 0;
    AudioLayout layout;
    std::optional<std::vector<std::uint32_t>> event_input_selection;
    std::vector<EventBusInfo> event_input_buses;
    std::unique_ptr<OutputCapture> output_capture;
    // Handed to the plug-in when no capture takes its parameter changes: plug-ins rely on having one.
    ComPtr<OutputParameterChanges> uncaptured_output_params;
    PreparedBuses buses;
    ComPtr<InputParameterChanges> input_params;
    ComPtr<InputEventList> input_events;
    // Edits taken from the handler and not yet delivered: the first `pending_count` of 4096 slots.
    std::vector<PerformedEdit> pending_edits;
    std::size_t pending_count = 0;
    std::uint16_t lane_limit = automation_lane_limit;
    std::optional<MidiMapping> midi_mapping;
};

// Everything needed to make an equal instance again (another rate, offline).
struct InstanceRecipe {
    PluginDescriptor descriptor;
    std::string host_name;
    AudioLayout layout;
    std::optional<std::vector<std::uint32_t>> event_input_selection;
    OutputCaptureConfig output_capture;
    std::optional<MidiMappingConfig> midi_mapping;
    std::shared_ptr<ModuleHandle> module;
    InstanceStateBytes state;
};

// The instance behind its plug-in mutex; every call into the plug-in through a HostedInsert holds it.
struct InstanceCell {
    PoisonMutex mutex;
    std::unique_ptr<Vst3Instance> instance;
};

// Shared by the slot, its editors and the processors; copies share the instance and both controls.
struct HostedInsert {
    PluginDescriptor descriptor;
    std::shared_ptr<InstanceCell> cell;
    std::shared_ptr<std::atomic<bool>> bypass;
    std::shared_ptr<std::atomic<float>> wet_mix;  // 1 = fully processed
};

// What an editor keeps: the view the controller made, the shared instance and controls, and a hold on
// the module so that it stays loaded while the view lives.
struct EditorViewHolder {
    PluginDescriptor descriptor;
    std::shared_ptr<InstanceCell> cell;
    std::shared_ptr<std::atomic<bool>> bypass;
    std::shared_ptr<std::atomic<float>> wet_mix;
    ComPtr<vst3::IPlugView> view;
    std::shared_ptr<ModuleHandle> module;
};

[[nodiscard]] std::expected<std::unique_ptr<Vst3Instance>, Vst3HostError> build_instance(
    std::shared_ptr<ModuleHandle> module, const PluginDescriptor& descriptor, const std::string& host_name,
    const AudioLayout& layout, const PrepareRequest& request, const OutputCaptureConfig& capture,
    std::optional<std::vector<std::uint32_t>> event_input_selection, const std::optional<InstanceStateBytes>& state);

// The stereo insert without sidechain, real time, no saved state.
[[nodiscard]] std::expected<std::unique_ptr<Vst3Instance>, Vst3HostError> create_instance(
    std::shared_ptr<ModuleHandle> module, const PluginDescriptor& descriptor, const std::string& host_name,
    double sample_rate, std::uint64_t max_block);
[[nodiscard]] std::expected<std::unique_ptr<Vst3Instance>, Vst3HostError> create_instance_with_state(
    std::shared_ptr<ModuleHandle> module, const PluginDescriptor& descriptor, const std::string& host_name,
    const PrepareRequest& request, const std::string& saved_uid, const InstanceStateBytes& state);
// Offline, from a recipe (consumed), with its MIDI mapping prepared again.
[[nodiscard]] std::expected<std::unique_ptr<Vst3Instance>, Vst3HostError> recreate_instance(InstanceRecipe recipe,
                                                                                            double sample_rate,
                                                                                            std::uint64_t max_block);

[[nodiscard]] std::expected<std::vector<PresetEntry>, Vst3HostError> list_instance_presets(Vst3Instance& instance);

// Reads the component state (absent when not implemented) and the separate controller's.
[[nodiscard]] std::expected<InstanceStateBytes, Vst3HostError> capture_instance_state(Vst3Instance& instance);

[[nodiscard]] HostedInsert share_instance(std::unique_ptr<Vst3Instance> instance);
// The state as saved in documents: the class uid and both sides' bytes (empty component bytes when
// the plug-in does not implement saving).
struct SavedInstanceBytes {
    std::string uid{};
    std::vector<std::uint8_t> component{};
    std::optional<std::vector<std::uint8_t>> controller{};
};
[[nodiscard]] std::expected<SavedInstanceBytes, Vst3HostError> save_instance_state(const HostedInsert& insert);
[[nodiscard]] std::expected<InstanceRecipe, Vst3HostError> describe_instance(const HostedInsert& insert);
[[nodiscard]] std::expected<void, Vst3HostError> prepare_insert(const HostedInsert& insert, double sample_rate,
                                                                std::uint64_t max_block);
[[nodiscard]] std::expected<std::uint32_t, Vst3HostError> latency_samples(const HostedInsert& insert);
[[nodiscard]] std::optional<std::uint32_t> active_preset_index(const HostedInsert& insert);
[[nodiscard]] std::vector<PresetEntry> list_presets(const HostedInsert& insert);
// The controller's "editor" view; none without a controller, a null view or a poisoned lock.
[[nodiscard]] std::optional<EditorViewHolder> clone_editor_target(const HostedInsert& insert);

}  // namespace tarvel::vst3host
