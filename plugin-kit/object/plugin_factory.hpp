#pragma once
// The module's factory: it describes the one plug-in class, "Tarvel", and makes plug-in objects
// around a freshly built engine binding. Each GetPluginFactory call gets a factory of its own.

#include <string_view>

#include "plugin-kit/com/com_object.hpp"
#include "plugin-kit/engine/plugin_engine.hpp"
#include "vst3-abi/factory.hpp"

namespace tarvel::vst {

// What the factory tells hosts about the module and its one class.
inline constexpr std::string_view product_name = "Tarvel";
inline constexpr std::string_view product_version = "0.1.0";
inline constexpr std::string_view vendor_name = "Morvek Software";
inline constexpr std::string_view class_sub_categories = "Instrument|Synth";
inline constexpr std::string_view sdk_version = "VST 3.8.1";
inline constexpr std::int32_t factory_flags_unicode = 16;

// The class id: the letters "MrvkTrVlAudio001" in reading order, the Linux byte order of ids.
inline constexpr vst3::Uid plugin_class_id = vst3::uid_from_text("4D72766B-5472-566C-4175-64696F303031");

// The factory object: one class description, and plug-in objects made around the engine bindings its
// constructor builds. Its count is its only mutable state.
class PluginFactory final : public vst3::IPluginFactory2 {
public:
    explicit PluginFactory(EngineConstructor construct) : construct_(std::move(construct)) {}

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;
    vst3::tresult getFactoryInfo(vst3::PFactoryInfo* info) override;
    std::int32_t countClasses() override;
    vst3::tresult getClassInfo(std::int32_t index, vst3::PClassInfo* info) override;
    vst3::tresult createInstance(vst3::FIDString cid, vst3::FIDString iid, void** obj) override;
    vst3::tresult getClassInfo2(std::int32_t index, vst3::PClassInfo2* info) override;

private:
    ~PluginFactory() = default;
    vst3::tresult create_plugin_instance(vst3::FIDString cid, vst3::FIDString iid, void** obj);

    RefCount count_;
    EngineConstructor construct_;
};

// A new factory with count 1, owned by the caller; null when it cannot be built.
[[nodiscard]] vst3::IPluginFactory* new_plugin_factory(EngineConstructor construct) noexcept;

// Zeroes the field, then copies at most its size minus one bytes of the text.
void copy_char8_field(std::string_view text, std::span<char> field);

}  // namespace tarvel::vst
