/*
 * Answers what a plug-in may ask of its host: the host's name, new message objects and which
 * plug-in interfaces the host calls. Null arguments are turned down with kInvalidArgument. Only
 * createInstance hands out an object, and the caller then owns one reference to it.
 */
#include "vst3-host-core/com/host_application.hpp"

#include <algorithm>
#include <array>

#include "vst3-abi/processing.hpp"
#include "vst3-host-core/com/detail/message.hpp"
#include "vst3-host-core/com/text_fields.hpp"

namespace tarvel::vst3host {
namespace {

// The plug-in interfaces this host calls.
constexpr std::array supported_interfaces = {
    vst3::IComponent::iid, vst3::IAudioProcessor::iid, vst3::IEditController::iid, vst3::IConnectionPoint::iid,
    vst3::IUnitInfo::iid,  vst3::kIProgramListDataIid, vst3::IMidiMapping::iid,    vst3::IMidiMapping2::iid,
};

}  // namespace

ComPtr<HostApplication> HostApplication::create(std::string name) {
    return ComPtr<HostApplication>::adopt(new HostApplication(std::move(name)));
}

vst3::tresult HostApplication::getName(vst3::String128 name) {
    if (name == nullptr) return vst3::kInvalidArgument;
    // The array parameter has decayed to a pointer; the cast restores the array type that the
    // helper takes by reference.
    string128_from_text(name_, *reinterpret_cast<vst3::String128*>(name));
    return vst3::kResultOk;
}

vst3::tresult HostApplication::createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) {
    try {
        if (obj == nullptr) return vst3::kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || iid == nullptr) return vst3::kInvalidArgument;
        // The class is checked before the interface, so an unknown class gives kNotImplemented
        // whatever interface was asked for.
        if (!vst3::IMessage::iid.matches(cid)) return vst3::kNotImplemented;
        if (!vst3::IMessage::iid.matches(iid) && !vst3::FUnknown::iid.matches(iid)) return vst3::kNoInterface;
        *obj = static_cast<vst3::IMessage*>(HostMessage::create().release_to_caller());
        return vst3::kResultOk;
    } catch (...) {
        // An exception, such as a failed allocation, must not cross the plug-in interface.
        return vst3::kInternalError;
    }
}

vst3::tresult HostApplication::isPlugInterfaceSupported(const vst3::TUID iid) {
    if (iid == nullptr) return vst3::kInvalidArgument;
    const bool supported = std::any_of(supported_interfaces.begin(), supported_interfaces.end(),
                                       [&](const vst3::Uid& uid) { return uid.matches(iid); });
    return supported ? vst3::kResultTrue : vst3::kResultFalse;
}

}  // namespace tarvel::vst3host
