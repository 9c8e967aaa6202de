#pragma once
// One plug-in object made by the plug-in's own factory over a test engine, with its component,
// processor and controller faces, and the set-up a host makes before it processes.

#include <memory>

#include "plugin-kit/object/plugin_factory.hpp"
#include "test-support/vst_plugin/plugin_host.hpp"
#include "test-support/vst_plugin/test_engine.hpp"
#include "vst3-host-core/com/host_object.hpp"

namespace tarvel::test_support {

struct PluginUnderTest {
    explicit PluginUnderTest(vst::EngineConstructor construct);
    explicit PluginUnderTest(std::shared_ptr<TestEngineControl> control = std::make_shared<TestEngineControl>());

    // setupProcessing at the rate and block size, then active and processing; the results in order
    // must all be kResultOk.
    [[nodiscard]] bool start(double sample_rate = 48000.0, std::int32_t max_block = 4096,
                             std::int32_t mode = vst3::kRealtime);
    // The object's reference count now.
    [[nodiscard]] std::uint32_t count();

    std::shared_ptr<TestEngineControl> control;
    vst3host::ComPtr<vst3::IComponent> component;
    vst3host::ComPtr<vst3::IAudioProcessor> processor;
    vst3host::ComPtr<vst3::IEditController> controller;
};

}  // namespace tarvel::test_support
