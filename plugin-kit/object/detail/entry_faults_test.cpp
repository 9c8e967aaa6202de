/*
 * Makes plug-in entries throw on demand and checks what the host gets back. A hook installed for
 * each test compares the name of the running entry with failing_entry and throws on a match, so a
 * test arms one entry by storing its name and disarms it by clearing the string. The first test
 * walks a table of entries, then uses the same plug-in normally; the second shows that a failed
 * allocation while creating an object has a result code of its own.
 */
#include "plugin-kit/com/entry_guard.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "base-core/invariant.hpp"
#include "test-support/vst_plugin/plugin_harness.hpp"

namespace tarvel::vst {
namespace {

using test_support::PluginUnderTest;

// The entry the hook fails, and how: our invariant exception, or a failed allocation.
std::string failing_entry;
bool fail_as_allocation = false;

void fail_in_entry(std::string_view entry) {
    // Whole names are compared, so arming IComponent::getState leaves IEditController::getState
    // working although both run the same body. An empty failing_entry matches no entry, which is
    // the disarmed state.
    if (entry != failing_entry) return;
    if (fail_as_allocation) throw std::bad_alloc();
    base::invariant_failure("test fault");
}

// The two globals outlive a test, so TearDown resets them, even after a failed ASSERT; a name left
// behind would make an entry throw in the next test.
struct EntryGuardTest : ::testing::Test {
    void SetUp() override { set_entry_fault_hook(fail_in_entry); }
    void TearDown() override {
        set_entry_fault_hook(nullptr);
        failing_entry.clear();
        fail_as_allocation = false;
    }
};

// Every entry answers its failure value and the object, the factory and the host run on.
TEST_F(EntryGuardTest, AFaultInAnyEntryBecomesItsFailureValue) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.start());
    // Built while nothing is armed, because GetPluginFactory is itself one of the cases below and
    // answers null when it fails.
    auto factory = vst3host::ComPtr<vst3::IPluginFactory>::adopt(
        new_plugin_factory(test_support::test_engine_constructor(plugin.control)));
    vst3::IComponent& component = *plugin.component;
    vst3::IAudioProcessor& processor = *plugin.processor;
    vst3::IEditController& controller = *plugin.controller;
    auto stream = test_support::ScriptedStream::over();
    vst3::String128 text;
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, 48000};
    vst3::PFactoryInfo factory_info;
    void* obj = nullptr;

    // Result codes, counts and parameter values all fit a double exactly, so one table can hold
    // every return type and compare with ==. Entries that return a pointer are mapped to 0.0 for
    // null and 1.0 otherwise.
    struct Case {
        const char* entry;
        std::function<double()> call;
        double failure;
    };
    const auto code = [](vst3::tresult r) { return static_cast<double>(r); };
    const Case cases[] = {
        {"GetPluginFactory",
         [&] {
             return new_plugin_factory(test_support::test_engine_constructor(plugin.control)) == nullptr ? 0.0 : 1.0;
         },
         0.0},
        {"IPluginFactory::getFactoryInfo", [&] { return code(factory->getFactoryInfo(&factory_info)); }, 1},
        {"IPluginFactory::countClasses", [&] { return double(factory->countClasses()); }, 0},
        {"IPluginFactory::createInstance",
         [&] { return code(factory->createInstance(plugin_class_id.data(), vst3::IComponent::iid.data(), &obj)); }, 1},
        {"IPluginFactory::queryInterface",
         [&] { return code(factory->queryInterface(vst3::FUnknown::iid.data(), &obj)); }, 1},
        {"IComponent::queryInterface", [&] { return code(component.queryInterface(vst3::FUnknown::iid.data(), &obj)); },
         1},
        {"IComponent::addRef", [&] { return double(component.addRef()); }, 0},
        {"IEditController::initialize", [&] { return code(controller.initialize(nullptr)); }, 1},
        {"IComponent::getBusCount", [&] { return double(component.getBusCount(vst3::kAudio, vst3::kOutput)); }, 0},
        {"IComponent::setActive", [&] { return code(component.setActive(1)); }, 1},
        {"IComponent::getState", [&] { return code(component.getState(stream.get())); }, 1},
        {"IEditController::setComponentState", [&] { return code(controller.setComponentState(stream.get())); }, 1},
        {"IAudioProcessor::setupProcessing", [&] { return code(processor.setupProcessing(setup)); }, 1},
        {"IAudioProcessor::getTailSamples", [&] { return double(processor.getTailSamples()); }, 0},
        {"IEditController::getParameterCount", [&] { return double(controller.getParameterCount()); }, 0},
        {"IEditController::getParamStringByValue", [&] { return code(controller.getParamStringByValue(0, 0.5, text)); },
         1},
        {"IEditController::getParamNormalized", [&] { return controller.getParamNormalized(0); }, 0.0},
        {"IEditController::createView", [&] { return controller.createView("editor") == nullptr ? 0.0 : 1.0; }, 0.0},
        {"IProcessContextRequirements::getProcessContextRequirements",
         [&] {
             // The query passes through IComponent::queryInterface, which is not armed during this
             // case, so a real pointer comes back and only the call on the next line fails.
             auto requirements = vst3host::ComPtr<vst3::IProcessContextRequirements>::query(&component);
             return double(requirements->getProcessContextRequirements());
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        failing_entry = c.entry;
        // Reset for each case, so the null check below speaks for this entry alone: a failed
        // createInstance or queryInterface must not leave a pointer behind.
        obj = nullptr;
        EXPECT_EQ(c.call(), c.failure);
        EXPECT_EQ(obj, nullptr);
        failing_entry.clear();
    }
    // Nothing was held while those entries failed, so everything still answers.
    test_support::ProcessBlock block(512);
    // A poisoned processor slot or engine cell would still fail here with nothing armed. The
    // parameter count is 1 again, where its failure value was 0.
    EXPECT_EQ(processor.process(block.data), vst3::kResultOk);
    EXPECT_EQ(component.getState(stream.get()), vst3::kResultOk);
    EXPECT_EQ(controller.getParameterCount(), 1);
}

TEST_F(EntryGuardTest, AFailedAllocationWhileCreatingIsOutOfMemory) {
    auto control = std::make_shared<test_support::TestEngineControl>();
    auto factory = vst3host::ComPtr<vst3::IPluginFactory>::adopt(
        new_plugin_factory(test_support::test_engine_constructor(control)));
    failing_entry = "IPluginFactory::createInstance";
    fail_as_allocation = true;
    void* obj = nullptr;
    // The same entry answers 1 for the invariant exception in the table above; only the kind of
    // exception differs.
    EXPECT_EQ(factory->createInstance(plugin_class_id.data(), vst3::IComponent::iid.data(), &obj), vst3::kOutOfMemory);
    EXPECT_EQ(obj, nullptr);
}

}  // namespace
}  // namespace tarvel::vst
