#pragma once
// Test-side stand-in for the probe: the descriptor of a module's first audio class, read straight
// from its factory, and a loaded instance of it ready for a test.

#include <filesystem>
#include <memory>

#include "vst3-host-core/com/text_fields.hpp"
#include "vst3-host-core/runtime/instance.hpp"

namespace tarvel::vst3fixture {

inline vst3host::PluginDescriptor first_audio_class(vst3host::ModuleHandle& module,
                                                    const std::filesystem::path& bundle) {
    using namespace vst3host;
    PluginDescriptor descriptor{.bundle_path = bundle, .module_path = module.module->module_path()};
    auto factory2 = ComPtr<vst3::IPluginFactory2>::query(&module.module->factory());
    const std::int32_t classes = module.module->factory().countClasses();
    for (std::int32_t i = 0; i < classes; ++i) {
        vst3::PClassInfo2 info{};
        if (!factory2 || factory2->getClassInfo2(i, &info) != vst3::kResultOk) continue;
        if (text_from_char8(info.category) != audio_module_class) continue;
        ClassUid uid{};
        std::memcpy(uid.data(), info.cid, 16);
        descriptor.uid = format_class_uid(uid);
        descriptor.name = text_from_char8(info.name);
        descriptor.vendor = text_from_char8(info.vendor);
        descriptor.version = text_from_char8(info.version);
        descriptor.category = std::string(audio_module_class);
        descriptor.sub_categories = text_from_char8(info.subCategories);
        break;
    }
    return descriptor;
}

struct LoadedClass {
    std::shared_ptr<vst3host::ModuleHandle> module;
    vst3host::PluginDescriptor descriptor;
};

// Empty when the bundle does not load (the test then fails on the missing module).
inline LoadedClass load_class(const std::filesystem::path& bundle) {
    auto module = vst3host::load_bundle_module_handle(bundle);
    if (!module) return {};
    auto descriptor = first_audio_class(**module, bundle);
    return {std::move(*module), std::move(descriptor)};
}

}  // namespace tarvel::vst3fixture
