#pragma once
// The host's context object for one plug-in instance: it tells the plug-in the host's name, makes
// messages for its component and controller to exchange, and says which plug-in interfaces the host
// uses.

#include <string>

#include "vst3-abi/host.hpp"
#include "vst3-host-core/com/host_object.hpp"

namespace tarvel::vst3host {

class HostApplication final : public HostObject<HostApplication, vst3::IHostApplication, vst3::IPlugInterfaceSupport> {
public:
    // Made with one reference, which the caller owns.
    static ComPtr<HostApplication> create(std::string name);

    vst3::tresult getName(vst3::String128 name) override;
    vst3::tresult createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) override;
    vst3::tresult isPlugInterfaceSupported(const vst3::TUID iid) override;

private:
    friend class HostObject<HostApplication, vst3::IHostApplication, vst3::IPlugInterfaceSupport>;
    explicit HostApplication(std::string name) : name_(std::move(name)) {}
    ~HostApplication() = default;
    std::string name_;
};

}  // namespace tarvel::vst3host
