#pragma once
// The plug-in's single object: at once the VST3 component, audio processor and edit controller (no
// separate controller class, no connection point). Five faces over one reference count and one
// state; each face's entries turn the face into the object and run the body under the entry guard.
// This header is the module's own; hosts see only the faces.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "plugin-kit/com/com_object.hpp"
#include "plugin-kit/editor/editor_pass.hpp"
#include "plugin-kit/editor/host_bridge.hpp"
#include "plugin-kit/engine/plugin_engine.hpp"
#include "plugin-kit/object/detail/plugin_processor.hpp"
#include "vst3-abi/processing.hpp"
#include "vst3-host-core/com/host_object.hpp"
#include "vst3-host-core/com/poison_mutex.hpp"

namespace tarvel::vst {

// The context parts process reads: project time in quarter notes, tempo and transport state.
inline constexpr std::uint32_t process_context_requirements = vst3::IProcessContextRequirements::kNeedProjectTimeMusic |
                                                              vst3::IProcessContextRequirements::kNeedTempo |
                                                              vst3::IProcessContextRequirements::kNeedTransportState;

inline constexpr std::int32_t max_block_frames = 1'048'576;
inline constexpr double min_setup_rate = 16000.0;
inline constexpr double max_setup_rate = 192000.0;

class PluginInstance;

namespace detail {

// The faces, in their fixed order; each forwards to the object's bodies.
class BaseFace : public vst3::IPluginBase {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;

private:
    PluginInstance& self();
};

class ComponentFace : public vst3::IComponent {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;
    vst3::tresult getControllerClassId(vst3::TUID classId) override;
    vst3::tresult setIoMode(vst3::IoMode mode) override;
    std::int32_t getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    vst3::tresult getBusInfo(vst3::MediaType type, vst3::BusDirection dir, std::int32_t index,
                             vst3::BusInfo& bus) override;
    vst3::tresult getRoutingInfo(vst3::RoutingInfo& inInfo, vst3::RoutingInfo& outInfo) override;
    vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection dir, std::int32_t index,
                              vst3::TBool state) override;
    vst3::tresult setActive(vst3::TBool state) override;
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;

private:
    PluginInstance& self();
};

class ProcessorFace : public vst3::IAudioProcessor {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, std::int32_t numIns,
                                     vst3::SpeakerArrangement* outputs, std::int32_t numOuts) override;
    vst3::tresult getBusArrangement(vst3::BusDirection dir, std::int32_t index, vst3::SpeakerArrangement& arr) override;
    vst3::tresult canProcessSampleSize(std::int32_t symbolicSampleSize) override;
    std::uint32_t getLatencySamples() override;
    vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult setProcessing(vst3::TBool state) override;
    vst3::tresult process(vst3::ProcessData& data) override;
    std::uint32_t getTailSamples() override;

private:
    PluginInstance& self();
};

class ControllerFace : public vst3::IEditController {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;
    vst3::tresult setComponentState(vst3::IBStream* state) override;
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;
    std::int32_t getParameterCount() override;
    vst3::tresult getParameterInfo(std::int32_t paramIndex, vst3::ParameterInfo& info) override;
    vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                        vst3::String128 string) override;
    vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                        vst3::ParamValue& valueNormalized) override;
    vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
    vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
    vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* createView(vst3::FIDString name) override;

private:
    PluginInstance& self();
};

class RequirementsFace : public vst3::IProcessContextRequirements {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;
    std::uint32_t getProcessContextRequirements() override;

private:
    PluginInstance& self();
};

}  // namespace detail

class PluginInstance final : public detail::BaseFace,
                             public detail::ComponentFace,
                             public detail::ProcessorFace,
                             public detail::ControllerFace,
                             public detail::RequirementsFace {
public:
    explicit PluginInstance(EngineBinding binding);
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // Bodies behind the faces' entries (the guards are in the faces).
    vst3::tresult query(const char* iid, void** obj);
    std::uint32_t add_reference() { return count_.add(); }
    std::uint32_t drop_reference();

    vst3::tresult initialize_body();
    vst3::tresult terminate_body();
    vst3::tresult get_controller_class_id(vst3::TUID class_id);
    std::int32_t bus_count(vst3::MediaType type, vst3::BusDirection dir) const;
    vst3::tresult bus_info(vst3::MediaType type, vst3::BusDirection dir, std::int32_t index, vst3::BusInfo& bus) const;
    vst3::tresult activate_bus(vst3::MediaType type, vst3::BusDirection dir, std::int32_t index, vst3::TBool state);
    vst3::tresult set_active(vst3::TBool state);
    vst3::tresult set_bus_arrangements(std::int32_t inputs, const vst3::SpeakerArrangement* outputs,
                                       std::int32_t output_count) const;
    vst3::tresult bus_arrangement(vst3::BusDirection dir, std::int32_t index, vst3::SpeakerArrangement& arr) const;
    vst3::tresult setup_processing(vst3::ProcessSetup& setup);
    vst3::tresult set_processing(vst3::TBool state);
    vst3::tresult process_body(vst3::ProcessData& data);
    std::uint32_t tail_samples() const;

    vst3::tresult get_state(vst3::IBStream* stream);
    vst3::tresult set_state(vst3::IBStream* stream);

    vst3::tresult parameter_info(std::int32_t index, vst3::ParameterInfo& info) const;
    vst3::tresult parameter_text(vst3::ParamID id, vst3::ParamValue value, vst3::String128 text) const;
    vst3::tresult parameter_from_text(vst3::ParamID id, const vst3::TChar* text, vst3::ParamValue& value) const;
    vst3::ParamValue parameter_value(vst3::ParamID id) const;
    vst3::tresult set_parameter_value(vst3::ParamID id, vst3::ParamValue value);
    vst3::tresult set_component_handler(vst3::IComponentHandler* handler);
    // The body of createView: the editor view for "editor", else null.
    vst3::IPlugView* create_view(vst3::FIDString name);

private:
    ~PluginInstance() = default;
    // Every way out of processing: the next rendered block resets the part's cursor.
    void stop_playback();

    RefCount count_;
    std::shared_ptr<EngineCell> engine_;
    std::shared_ptr<player::OutputLevel> level_;
    SharedFlag follow_;
    SharedFlag reset_;
    std::shared_ptr<HostBridge> host_;
    // The editor's pass state between one view's attachment and the next (hosts make a new view
    // for every open): fonts, atlas and textures are made once per plug-in object.
    std::shared_ptr<PassKeeper> editor_passes_ = std::make_shared<PassKeeper>();
    vst3host::PoisonMutex slot_mutex_;
    std::unique_ptr<PluginProcessor> slot_;
    // Written by setupProcessing under the slot lock; the block size is read by process before it
    // tries that lock, so both are atomics.
    std::atomic<std::uint32_t> max_block_size_{0};
    std::atomic<std::uint32_t> sample_rate_{0};
    ProcessFlags flags_;
};

// A new object around the binding with count 1, as its FUnknown face; the caller owns that reference.
[[nodiscard]] vst3::FUnknown* new_plugin_instance(EngineBinding binding);

}  // namespace tarvel::vst
