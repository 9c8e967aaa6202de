/*
 * Builds one plug-in object through the factory and holds it by three interfaces that share a
 * single reference count. Construction also initializes the component; start then takes it through
 * set-up, activation and processing.
 */
#include "test-support/vst_plugin/plugin_harness.hpp"

namespace tarvel::test_support {

PluginUnderTest::PluginUnderTest(vst::EngineConstructor construct) {
    auto factory = vst3host::ComPtr<vst3::IPluginFactory>::adopt(vst::new_plugin_factory(std::move(construct)));
    void* obj = nullptr;
    // On failure the interface pointers stay null, so a test must check component before calling
    // start or count.
    if (factory->createInstance(vst::plugin_class_id.data(), vst3::IComponent::iid.data(), &obj) != vst3::kResultOk) {
        return;
    }
    component = vst3host::ComPtr<vst3::IComponent>::adopt(static_cast<vst3::IComponent*>(obj));
    processor = vst3host::ComPtr<vst3::IAudioProcessor>::query(component.get());
    controller = vst3host::ComPtr<vst3::IEditController>::query(component.get());
    component->initialize(nullptr);
}

PluginUnderTest::PluginUnderTest(std::shared_ptr<TestEngineControl> control_)
    : PluginUnderTest(test_engine_constructor(control_)) {
    control = std::move(control_);
}

bool PluginUnderTest::start(double sample_rate, std::int32_t max_block, std::int32_t mode) {
    vst3::ProcessSetup setup{mode, vst3::kSample32, max_block, sample_rate};
    // The order matters, and the chain stops at the first step that fails.
    return processor->setupProcessing(setup) == vst3::kResultOk && component->setActive(1) == vst3::kResultOk &&
           processor->setProcessing(1) == vst3::kResultOk;
}

// COM objects offer no plain getter, but release returns the count left after it. The result
// includes the references this struct holds.
std::uint32_t PluginUnderTest::count() {
    component->addRef();
    return component->release();
}

}  // namespace tarvel::test_support
