#pragma once
// Messages a plug-in's component and controller send each other through the host, and their
// attribute lists. Pointers handed out (message ids, binary blocks) stay valid for the object's life:
// replaced values are retired, not freed. Retired and live bytes together are capped, so a plug-in
// that keeps replacing values cannot grow the host without bound.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vst3-abi/host.hpp"
#include "vst3-host-core/com/host_object.hpp"
#include "vst3-host-core/com/poison_mutex.hpp"

namespace tarvel::vst3host {

// The most bytes one attribute list or message keeps for its binaries or ids, retired ones included.
inline constexpr std::uint64_t max_retained_bytes = 134'217'728;
inline constexpr std::uint32_t max_binary_bytes = 16'777'216;
inline constexpr std::size_t max_string_units = 65'535;

class HostAttributeList final : public HostObject<HostAttributeList, vst3::IAttributeList> {
public:
    static ComPtr<HostAttributeList> create();

    vst3::tresult setInt(vst3::AttrID id, std::int64_t value) override;
    vst3::tresult getInt(vst3::AttrID id, std::int64_t& value) override;
    vst3::tresult setFloat(vst3::AttrID id, double value) override;
    vst3::tresult getFloat(vst3::AttrID id, double& value) override;
    vst3::tresult setString(vst3::AttrID id, const vst3::TChar* string) override;
    vst3::tresult getString(vst3::AttrID id, vst3::TChar* string, std::uint32_t sizeInBytes) override;
    vst3::tresult setBinary(vst3::AttrID id, const void* data, std::uint32_t sizeInBytes) override;
    vst3::tresult getBinary(vst3::AttrID id, const void*& data, std::uint32_t& sizeInBytes) override;

private:
    friend class HostObject<HostAttributeList, vst3::IAttributeList>;
    HostAttributeList() = default;
    ~HostAttributeList() = default;

    template <class Body>
    vst3::tresult guarded(vst3::AttrID id, Body body);

    using Block = std::shared_ptr<const std::vector<std::uint8_t>>;
    PoisonMutex mutex_;
    std::map<std::string, std::int64_t, std::less<>> ints_;
    std::map<std::string, double, std::less<>> floats_;
    std::map<std::string, std::u16string, std::less<>> strings_;
    std::map<std::string, Block, std::less<>> binaries_;
    std::vector<Block> retired_;
    std::uint64_t retained_bytes_ = 0;
};

class HostMessage final : public HostObject<HostMessage, vst3::IMessage> {
public:
    static ComPtr<HostMessage> create();

    vst3::FIDString getMessageID() override;
    void setMessageID(vst3::FIDString id) override;
    vst3::IAttributeList* getAttributes() override;

private:
    friend class HostObject<HostMessage, vst3::IMessage>;
    HostMessage();
    ~HostMessage() = default;

    ComPtr<HostAttributeList> attributes_;
    PoisonMutex mutex_;
    std::shared_ptr<const std::string> id_;
    std::vector<std::shared_ptr<const std::string>> retired_;
    std::uint64_t retained_bytes_ = 0;
};

}  // namespace tarvel::vst3host
