/*
 * Checks the life cycle of hosted instances against fixture plug-ins that record the calls they
 * receive and can be told to misbehave. A test picks a fixture with use, creates an instance and
 * then compares the recorded calls, the error text or the count of live objects. The records build
 * up over a test, so clear_records separates creation from the phase under test.
 */
#include "vst3-host-core/runtime/instance.hpp"

#include <gtest/gtest.h>

#include "test-support/vst3-fixtures/fixture_test.hpp"

namespace tarvel::vst3host {
namespace {

// Requires use to have run first, since create reads the module and descriptor from loaded.
class InstanceTest : public vst3fixture::FixturePlugInTest {
protected:
    std::expected<std::unique_ptr<Vst3Instance>, Vst3HostError> create() {
        return create_instance(loaded.module, loaded.descriptor, "Tarvel", 48000, 512);
    }
};

// Fixes the exact call order in both directions. The controller must have its handler, connection
// and component state before processing is set up, and teardown must stop processing before it
// breaks the connection.
TEST_F(InstanceTest, ASeparateControllerIsConnectedAndTornDownInOrder) {
    use("fixture_instrument");
    auto instance = create();
    ASSERT_TRUE(instance) << instance.error().display();
    EXPECT_TRUE((*instance)->controller_separate);
    EXPECT_TRUE((*instance)->connected);
    EXPECT_EQ(control->calls(), (std::vector<std::string>{"component.initialize", "controller.initialize",
                                                          "controller.setComponentHandler", "component.connect",
                                                          "controller.connect", "controller.setComponentState",
                                                          "setupProcessing", "setActive(1)", "setProcessing(1)"}));
    control->clear_records();
    instance->reset();
    EXPECT_EQ(control->calls(),
              (std::vector<std::string>{"setProcessing(0)", "setActive(0)", "component.disconnect",
                                        "controller.disconnect", "controller.setComponentHandler(null)",
                                        "controller.terminate", "component.terminate"}));
    EXPECT_EQ(control->live_objects.load(), 1);  // only the factory, which the module releases at unload
}

// With one object in both roles there is one initialize, no connect and no setComponentState in
// the record.
TEST_F(InstanceTest, ASingleObjectPlugInIsItsOwnController) {
    use("fixture_gain");
    auto instance = create();
    ASSERT_TRUE(instance);
    EXPECT_FALSE((*instance)->controller_separate);
    EXPECT_FALSE((*instance)->connected);
    EXPECT_EQ(control->calls(), (std::vector<std::string>{"component.initialize", "component.setComponentHandler",
                                                          "setupProcessing", "setActive(1)", "setProcessing(1)"}));
    // The eight component bytes are never applied: restore_state refuses the one-byte controller
    // part first, because this plug-in has no separate controller to receive it.
    auto restored =
        create_instance_with_state(loaded.module, loaded.descriptor, "Tarvel", {}, loaded.descriptor.uid,
                                   InstanceStateBytes{std::vector<std::uint8_t>(8, 0), std::vector<std::uint8_t>{1}});
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().display(),
              "state encoding error: saved controller state requires a separate edit controller");
}

// Only kResultOk and kNotImplemented let creation go on. kResultFalse appears among the failures
// because it is easily taken for a harmless answer.
TEST_F(InstanceTest, InitializeResultsDecideCreation) {
    use("fixture_gain");
    struct Case {
        vst3::tresult result;
        std::string error;
    };
    const Case cases[] = {
        {vst3::kResultOk, ""},
        {vst3::kNotImplemented, ""},
        {vst3::kResultFalse, "VST3 ABI call `IPluginBase::initialize` failed with status 1"},
        {vst3::kInternalError, "VST3 ABI call `IPluginBase::initialize` failed with status 4"},
    };
    for (const Case& c : cases) {
        control->misbehave.initialize_result = c.result;
        auto instance = create();
        // A successful creation is compared as an empty error text, so one expectation covers both
        // outcomes.
        EXPECT_EQ(instance ? "" : instance.error().display(), c.error);
    }
    control->misbehave.reset();
    // Just the factory remains, which shows that the failed initializations released their
    // component too.
    EXPECT_EQ(control->live_objects.load(), 1);
}

// The first half saves from one instance and restores into another, checking that both parts
// arrive. The second half offers state from a different class.
TEST_F(InstanceTest, StateRoundTripsAndForeignStateIsRefusedFirst) {
    use("fixture_instrument");
    auto insert = share_instance(create().value());
    auto saved = save_instance_state(insert);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->uid, loaded.descriptor.uid);
    EXPECT_EQ(saved->component.size(), 8u);
    ASSERT_TRUE(saved->controller);

    control->clear_records();
    auto restored = create_instance_with_state(loaded.module, loaded.descriptor, "Tarvel", {}, saved->uid,
                                               InstanceStateBytes{saved->component, saved->controller});
    ASSERT_TRUE(restored) << restored.error().display();
    const auto calls = control->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "component.setState"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "controller.setState"), calls.end());

    control->clear_records();
    // A well-formed id, so it parses and the refusal comes from the class comparison.
    const std::string other = "0123456789abcdef0123456789abcdef";
    auto foreign = create_instance_with_state(loaded.module, loaded.descriptor, "Tarvel", {}, other, {});
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().display(),
              "VST3 state belongs to class " + other + ", expected " + loaded.descriptor.uid);
    // No recorded call at all means that the refusal came before a component was created or
    // initialized.
    EXPECT_TRUE(control->calls().empty());
}

TEST_F(InstanceTest, AComponentWithoutStateSavesEmptyBytesButRecipesKeepItAbsent) {
    use("fixture_gain");
    auto insert = share_instance(create().value());
    // Set after creation, so that only the reads below see the missing state.
    control->misbehave.get_state_not_implemented = true;
    auto saved = save_instance_state(insert);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->component.empty());
    EXPECT_FALSE(saved->controller);
    auto recipe = describe_instance(insert);
    ASSERT_TRUE(recipe);
    // Absent rather than empty: recreate_instance will then skip setState instead of handing the
    // plug-in zero bytes.
    EXPECT_FALSE(recipe->state.component);
    EXPECT_EQ(recipe->host_name, "Tarvel");
    control->misbehave.reset();
    auto offline = recreate_instance(std::move(*recipe), 44100, 512);
    ASSERT_TRUE(offline) << offline.error().display();
    EXPECT_TRUE((*offline)->offline);
    EXPECT_EQ((*offline)->sample_rate, 44100);
}

TEST_F(InstanceTest, PresetsComeFromTheFirstProgramListWithinBounds) {
    use("fixture_instrument");
    auto insert = share_instance(create().value());
    const auto presets = list_presets(insert);
    ASSERT_EQ(presets.size(), 2u);  // program 2 has no name, so only 0 and 1 are listed
    EXPECT_EQ(presets[0], (PresetEntry{"Init", "USER", 0, 7, true, false}));
    EXPECT_EQ(presets[1], (PresetEntry{"Bass", "Bass", 1, 7, false, true}));
    EXPECT_EQ(active_preset_index(insert), std::optional<std::uint32_t>(1));

    // The unnamed program 2 is skipped, so 4 programs list 3 and 8192 list 8191. 8192 is the
    // highest count accepted; 8193 gives nothing at all, not a shortened list.
    struct Case {
        std::int32_t count;
        std::size_t listed;
    };
    // A plug-in claiming 2^31-1 programs is refused at once instead of being walked.
    const Case cases[] = {{4, 3}, {8192, 8191}, {8193, 0}, {2147483647, 0}};
    for (const Case& c : cases) {
        control->misbehave.program_count = c.count;
        EXPECT_EQ(list_presets(insert).size(), c.listed);
    }
    // The same count that list_presets turned into an empty list comes back as an error from the
    // unlocked variant.
    control->misbehave.program_count = 8193;
    auto listed = list_instance_presets(*insert.cell->instance);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().display(), "VST3 controller reported an unsupported program count of 8193");
}

TEST_F(InstanceTest, EditorTargetsNeedAViewFromTheController) {
    use("fixture_instrument");
    auto insert = share_instance(create().value());
    EXPECT_FALSE(clone_editor_target(insert));  // the fixture's controller makes no view
    // The fixture makes no view, so the positive half needs an installed plug-in and is skipped on
    // machines without it.
    auto zam = vst3fixture::load_class("/usr/lib/vst3/ZamComp.vst3");
    if (!zam.module) GTEST_SKIP() << "zam-plugins is not installed";
    auto real = share_instance(create_instance(zam.module, zam.descriptor, "Tarvel", 48000, 512).value());
    auto holder = clone_editor_target(real);
    ASSERT_TRUE(holder);
    // The holder must share the module itself, since the view's code is in that library.
    EXPECT_EQ(holder->module, real.cell->instance->module);
    EXPECT_EQ(holder->view->isPlatformTypeSupported("X11EmbedWindowID"), vst3::kResultTrue);
}

// The fixture sends its flood while it is being created. Eight items are accepted and the next
// gets kOutOfMemory, yet creation succeeds: hitting the limit is the plug-in's problem and does
// not fail the instance.
TEST_F(InstanceTest, AMessageFloodIsStoppedAtTheRetainedLimit) {
    use("fixture_gain");
    control->misbehave.flood_set_binary = true;
    auto instance = create();
    ASSERT_TRUE(instance);
    EXPECT_EQ(control->flood_result.load(), vst3::kOutOfMemory);
    EXPECT_EQ(control->flood_accepted.load(), 8);
}

TEST_F(InstanceTest, AClassTheFactoryLacksFailsWithItsResult) {
    use("fixture_instrument");
    PluginDescriptor missing = loaded.descriptor;
    // Well formed, so it passes parse_class_uid and the failure comes from the factory, whose
    // status 2 appears in the message.
    missing.uid = "00000000000000000000000000000001";
    auto instance = create_instance(loaded.module, missing, "Tarvel", 48000, 512);
    ASSERT_FALSE(instance);
    EXPECT_EQ(instance.error().display(), "VST3 ABI call `createInstance(IComponent)` failed with status 2");
}

}  // namespace
}  // namespace tarvel::vst3host
