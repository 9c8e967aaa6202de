// The thin entries of the object's five faces: each turns its face into the object and runs the
// body under the entry guard with the entry's failure value.

#include "plugin-kit/com/entry_guard.hpp"
#include "plugin-kit/object/detail/plugin_instance.hpp"
#include "plugin-kit/object/detail/volume_parameter.hpp"

namespace tarvel::vst::detail {
namespace {
using vst3::kResultFalse;
using vst3::tresult;
}  // namespace

// Defines self() and the three FUnknown methods of one face. The static_cast moves from the face's
// base subobject to the whole PluginInstance, so a reference taken through one face can be dropped
// through another. Name must be a string literal, because it is joined to the method name at
// compile time: "IComponent" gives "IComponent::addRef", the exact text the fault hook compares.
#define TARVEL_FACE_UNKNOWN(Face, Name)                                                                      \
    PluginInstance& Face::self() { return static_cast<PluginInstance&>(*this); }                             \
    tresult Face::queryInterface(const vst3::TUID iid, void** obj) {                                         \
        return guarded_entry(Name "::queryInterface", kResultFalse, [&] { return self().query(iid, obj); }); \
    }                                                                                                        \
    std::uint32_t Face::addRef() {                                                                           \
        return guarded_entry(Name "::addRef", 0u, [&] { return self().add_reference(); });                   \
    }                                                                                                        \
    std::uint32_t Face::release() {                                                                          \
        return guarded_entry(Name "::release", 0u, [&] { return self().drop_reference(); });                 \
    }

// For the faces that carry IPluginBase; it relies on the self() from the macro above, so such a
// face needs both. The host context is ignored. All these faces share one initialize_body and one
// terminate_body, so a host that initializes the component and then the controller reaches the
// same body twice on one object.
#define TARVEL_FACE_PLUGIN_BASE(Face, Name)                                                                \
    tresult Face::initialize(vst3::FUnknown*) {                                                            \
        return guarded_entry(Name "::initialize", kResultFalse, [&] { return self().initialize_body(); }); \
    }                                                                                                      \
    tresult Face::terminate() {                                                                            \
        return guarded_entry(Name "::terminate", kResultFalse, [&] { return self().terminate_body(); });   \
    }

// The processor and requirements faces get no initialize or terminate, since their interfaces
// derive straight from FUnknown.
TARVEL_FACE_UNKNOWN(BaseFace, "IPluginBase")
TARVEL_FACE_PLUGIN_BASE(BaseFace, "IPluginBase")
TARVEL_FACE_UNKNOWN(ComponentFace, "IComponent")
TARVEL_FACE_PLUGIN_BASE(ComponentFace, "IComponent")
TARVEL_FACE_UNKNOWN(ProcessorFace, "IAudioProcessor")
TARVEL_FACE_UNKNOWN(ControllerFace, "IEditController")
TARVEL_FACE_PLUGIN_BASE(ControllerFace, "IEditController")
TARVEL_FACE_UNKNOWN(RequirementsFace, "IProcessContextRequirements")

#undef TARVEL_FACE_UNKNOWN
#undef TARVEL_FACE_PLUGIN_BASE

tresult ComponentFace::getControllerClassId(vst3::TUID classId) {
    return guarded_entry("IComponent::getControllerClassId", kResultFalse,
                         [&] { return self().get_controller_class_id(classId); });
}
// Any mode is accepted and none is stored, so the call has no effect on later processing.
tresult ComponentFace::setIoMode(vst3::IoMode) {
    return guarded_entry("IComponent::setIoMode", kResultFalse, [] { return vst3::kResultOk; });
}
// The interface has no error code here, so a fault reads as "no buses of this kind".
std::int32_t ComponentFace::getBusCount(vst3::MediaType type, vst3::BusDirection dir) {
    return guarded_entry("IComponent::getBusCount", 0, [&] { return self().bus_count(type, dir); });
}
tresult ComponentFace::getBusInfo(vst3::MediaType type, vst3::BusDirection dir, std::int32_t index,
                                  vst3::BusInfo& bus) {
    return guarded_entry("IComponent::getBusInfo", kResultFalse,
                         [&] { return self().bus_info(type, dir, index, bus); });
}
// The normal answer, kNotImplemented, differs from the fault value, and neither routing record is
// read or written.
tresult ComponentFace::getRoutingInfo(vst3::RoutingInfo&, vst3::RoutingInfo&) {
    return guarded_entry("IComponent::getRoutingInfo", kResultFalse, [] { return vst3::kNotImplemented; });
}
tresult ComponentFace::activateBus(vst3::MediaType type, vst3::BusDirection dir, std::int32_t index,
                                   vst3::TBool state) {
    return guarded_entry("IComponent::activateBus", kResultFalse,
                         [&] { return self().activate_bus(type, dir, index, state); });
}
tresult ComponentFace::setActive(vst3::TBool state) {
    return guarded_entry("IComponent::setActive", kResultFalse, [&] { return self().set_active(state); });
}
// The component's setState and the controller's setState and setComponentState all end in the same
// set_state. A host that hands the component's state to the controller as well therefore loads the
// same document again, so repeating a load has to stay harmless.
tresult ComponentFace::setState(vst3::IBStream* state) {
    return guarded_entry("IComponent::setState", kResultFalse, [&] { return self().set_state(state); });
}
tresult ComponentFace::getState(vst3::IBStream* state) {
    return guarded_entry("IComponent::getState", kResultFalse, [&] { return self().get_state(state); });
}

// Only the number of inputs is passed on; the array of input arrangements is never read, so its
// pointer may be null.
tresult ProcessorFace::setBusArrangements(vst3::SpeakerArrangement*, std::int32_t numIns,
                                          vst3::SpeakerArrangement* outputs, std::int32_t numOuts) {
    return guarded_entry("IAudioProcessor::setBusArrangements", kResultFalse,
                         [&] { return self().set_bus_arrangements(numIns, outputs, numOuts); });
}
tresult ProcessorFace::getBusArrangement(vst3::BusDirection dir, std::int32_t index, vst3::SpeakerArrangement& arr) {
    return guarded_entry("IAudioProcessor::getBusArrangement", kResultFalse,
                         [&] { return self().bus_arrangement(dir, index, arr); });
}
// Only 32-bit samples are accepted. A 64-bit query gets kResultFalse, the same value a fault
// gives, and either way the host is told not to use that size.
tresult ProcessorFace::canProcessSampleSize(std::int32_t symbolicSampleSize) {
    return guarded_entry("IAudioProcessor::canProcessSampleSize", kResultFalse,
                         [&] { return symbolicSampleSize == vst3::kSample32 ? vst3::kResultOk : vst3::kResultFalse; });
}
// Zero is both the real latency and the fault value, so the host never has a delay to compensate.
std::uint32_t ProcessorFace::getLatencySamples() {
    return guarded_entry("IAudioProcessor::getLatencySamples", 0u, [] { return 0u; });
}
tresult ProcessorFace::setupProcessing(vst3::ProcessSetup& setup) {
    return guarded_entry("IAudioProcessor::setupProcessing", kResultFalse,
                         [&] { return self().setup_processing(setup); });
}
tresult ProcessorFace::setProcessing(vst3::TBool state) {
    return guarded_entry("IAudioProcessor::setProcessing", kResultFalse, [&] { return self().set_processing(state); });
}
// The fault point of process sits inside its body, under the processor lock: a fault there is the
// one that poisons the slot.
tresult ProcessorFace::process(vst3::ProcessData& data) {
    // guarded_entry is not used here because its fault point would come before the processor lock
    // is taken, and the slot would then never be poisoned. The plain catch still keeps every
    // exception out of the host's audio thread; a failed allocation also becomes kResultFalse.
    try {
        return self().process_body(data);
    } catch (...) {
        return kResultFalse;
    }
}
// A fault answers 0, which a host reads as no tail.
std::uint32_t ProcessorFace::getTailSamples() {
    return guarded_entry("IAudioProcessor::getTailSamples", 0u, [&] { return self().tail_samples(); });
}

tresult ControllerFace::setComponentState(vst3::IBStream* state) {
    return guarded_entry("IEditController::setComponentState", kResultFalse, [&] { return self().set_state(state); });
}
tresult ControllerFace::setState(vst3::IBStream* state) {
    return guarded_entry("IEditController::setState", kResultFalse, [&] { return self().set_state(state); });
}
tresult ControllerFace::getState(vst3::IBStream* state) {
    return guarded_entry("IEditController::getState", kResultFalse, [&] { return self().get_state(state); });
}
// Must agree with parameter_info: a count of 1 makes 0 the only index a host should ask for. A
// fault answers 0, so the host sees no parameters.
std::int32_t ControllerFace::getParameterCount() {
    return guarded_entry("IEditController::getParameterCount", 0, [] { return 1; });
}
tresult ControllerFace::getParameterInfo(std::int32_t paramIndex, vst3::ParameterInfo& info) {
    return guarded_entry("IEditController::getParameterInfo", kResultFalse,
                         [&] { return self().parameter_info(paramIndex, info); });
}
// The host's buffer holds 128 UTF-16 units, terminator included, and parameter_text has to stay
// within that.
tresult ControllerFace::getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                              vst3::String128 string) {
    return guarded_entry("IEditController::getParamStringByValue", kResultFalse,
                         [&] { return self().parameter_text(id, valueNormalized, string); });
}
tresult ControllerFace::getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                              vst3::ParamValue& valueNormalized) {
    return guarded_entry("IEditController::getParamValueByString", kResultFalse,
                         [&] { return self().parameter_from_text(id, string, valueNormalized); });
}
// The id is ignored and the Volume conversion applied to whatever is asked, which is enough while
// there is one parameter; a second one would need a choice by id here and in
// plainParamToNormalized. Neither conversion touches the object.
vst3::ParamValue ControllerFace::normalizedParamToPlain(vst3::ParamID, vst3::ParamValue valueNormalized) {
    return guarded_entry("IEditController::normalizedParamToPlain", 0.0, [&] { return volume_plain(valueNormalized); });
}
vst3::ParamValue ControllerFace::plainParamToNormalized(vst3::ParamID, vst3::ParamValue plainValue) {
    return guarded_entry("IEditController::plainParamToNormalized", 0.0, [&] { return volume_normalized(plainValue); });
}
// A fault answers 0.0, which the host cannot tell from a parameter really at its minimum;
// setParamNormalized below can report failure through its result code.
vst3::ParamValue ControllerFace::getParamNormalized(vst3::ParamID id) {
    return guarded_entry("IEditController::getParamNormalized", 0.0, [&] { return self().parameter_value(id); });
}
tresult ControllerFace::setParamNormalized(vst3::ParamID id, vst3::ParamValue value) {
    return guarded_entry("IEditController::setParamNormalized", kResultFalse,
                         [&] { return self().set_parameter_value(id, value); });
}
tresult ControllerFace::setComponentHandler(vst3::IComponentHandler* handler) {
    return guarded_entry("IEditController::setComponentHandler", kResultFalse,
                         [&] { return self().set_component_handler(handler); });
}
// The cast gives the failure value the pointer type the entry returns, as a bare nullptr has a
// type of its own. Null tells the host that there is no view.
vst3::IPlugView* ControllerFace::createView(vst3::FIDString name) {
    return guarded_entry("IEditController::createView", static_cast<vst3::IPlugView*>(nullptr),
                         [&] { return self().create_view(name); });
}

// A fixed set of flags, independent of the object's state. On a fault the 0 requests nothing, so a
// host may then leave the optional fields of the process context unfilled.
std::uint32_t RequirementsFace::getProcessContextRequirements() {
    return guarded_entry("IProcessContextRequirements::getProcessContextRequirements", 0u,
                         [] { return process_context_requirements; });
}

}  // namespace tarvel::vst::detail
