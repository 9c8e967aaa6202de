/*
 * Drives the plug-in object through its COM faces, as a host would, and checks its bus answers,
 * its argument checks, the order of set-up and activation, and its reference counts. The
 * component, processor and controller pointers of a PluginUnderTest lead to one object, so a call
 * through one face shows in the answers of another. The control field is the engine side: the
 * tests read there which renderer rates were asked for, and make a renderer fail. Order matters
 * within a test, because set-up, activation and termination leave state behind for the calls after
 * them.
 */
#include "plugin-kit/object/detail/plugin_instance.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "test-support/vst_plugin/plugin_harness.hpp"
#include "vst3-host-core/com/text_fields.hpp"

namespace tarvel::vst {
namespace {

using test_support::PluginUnderTest;
using vst3host::ComPtr;

// The aggregate takes mode, sample size, block and rate, while the parameters run rate, block,
// size. Block and size are both 32-bit integers, so swapping them would still compile.
vst3::ProcessSetup setup_of(double rate, std::int32_t block = 512, std::int32_t size = vst3::kSample32) {
    return {vst3::kRealtime, size, block, rate};
}

TEST(PluginInstance, EveryFaceAnswersTheSameTableOverOneCount) {
    PluginUnderTest plugin;
    auto base = ComPtr<vst3::IPluginBase>::query(plugin.component.get());
    auto requirements = ComPtr<vst3::IProcessContextRequirements>::query(plugin.component.get());
    ASSERT_TRUE(base && requirements && plugin.processor && plugin.controller);
    vst3::FUnknown* faces[] = {base.get(), plugin.component.get(), plugin.processor.get(), plugin.controller.get(),
                               requirements.get()};
    // The baseline is taken after the last query above, so it already includes the references
    // those pointers hold.
    const std::uint32_t before = plugin.count();
    for (vst3::FUnknown* face : faces) {
        void* unknown = nullptr;
        ASSERT_EQ(face->queryInterface(vst3::FUnknown::iid.data(), &unknown), vst3::kResultOk);
        // COM identity: asking any face for FUnknown must give the same address, which is how a
        // host tells whether two interfaces belong to one object.
        EXPECT_EQ(unknown, static_cast<void*>(base.get()));  // FUnknown is the first face
        // A successful query adds one reference, visible through the component's count whichever
        // face was asked. The release below gives it back, so the next round starts from the same
        // baseline.
        EXPECT_EQ(plugin.count(), before + 1);
        static_cast<vst3::FUnknown*>(unknown)->release();
        // Starts as a non-null dummy, so the null check shows that a refused query clears the
        // output pointer rather than leaving it as it was.
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(face->queryInterface(vst3::IConnectionPoint::iid.data(), &obj), vst3::kNoInterface);
        EXPECT_EQ(obj, nullptr);
        void* controller = nullptr;
        ASSERT_EQ(face->queryInterface(vst3::IEditController::iid.data(), &controller), vst3::kResultOk);
        EXPECT_EQ(controller, static_cast<void*>(plugin.controller.get()));
        static_cast<vst3::FUnknown*>(controller)->release();
    }
    // Five rounds of queries, refused ones included, leave no reference behind.
    EXPECT_EQ(plugin.count(), before);
    EXPECT_EQ(requirements->getProcessContextRequirements(), 1092u);
}

TEST(PluginInstance, OffersOnlyItsTwoOutputBuses) {
    PluginUnderTest plugin;
    vst3::IComponent& component = *plugin.component;
    EXPECT_EQ(component.getBusCount(vst3::kAudio, vst3::kOutput), 1);
    EXPECT_EQ(component.getBusCount(vst3::kEvent, vst3::kOutput), 1);
    EXPECT_EQ(component.getBusCount(vst3::kAudio, vst3::kInput), 0);
    EXPECT_EQ(component.getBusCount(vst3::kEvent, vst3::kInput), 0);

    struct Case {
        vst3::MediaType type;
        std::int32_t channels;
        const char* name;
    };
    for (const Case& c : {Case{vst3::kAudio, 2, "Stereo"}, Case{vst3::kEvent, 16, "MIDI"}}) {
        vst3::BusInfo bus;
        // The struct is filled with a junk pattern first, so a field that getBusInfo left
        // unwritten would show up as 0x55 bytes instead of passing by luck. The check of name[127]
        // relies on this too: the last character must be written as zero.
        std::memset(&bus, 0x55, sizeof bus);
        ASSERT_EQ(component.getBusInfo(c.type, vst3::kOutput, 0, bus), vst3::kResultOk);
        EXPECT_EQ(bus.mediaType, c.type);
        EXPECT_EQ(bus.direction, vst3::kOutput);
        EXPECT_EQ(bus.channelCount, c.channels);
        EXPECT_EQ(vst3host::text_from_string128(bus.name), c.name);
        EXPECT_EQ(bus.name[127], 0);
        EXPECT_EQ(bus.busType, vst3::kMain);
        EXPECT_EQ(bus.flags, vst3::kDefaultActive);
    }
    vst3::BusInfo bus;
    EXPECT_EQ(component.getBusInfo(vst3::kAudio, vst3::kInput, 0, bus), vst3::kInvalidArgument);
    // Index 1 is one past the end, since the event output has a single bus at index 0.
    EXPECT_EQ(component.getBusInfo(vst3::kEvent, vst3::kOutput, 1, bus), vst3::kInvalidArgument);
    EXPECT_EQ(component.activateBus(vst3::kAudio, vst3::kInput, 0, 1), vst3::kInvalidArgument);
    EXPECT_EQ(component.activateBus(vst3::kEvent, vst3::kOutput, 0, 0), vst3::kResultOk);
    vst3::RoutingInfo in{}, out{};
    EXPECT_EQ(component.getRoutingInfo(in, out), vst3::kNotImplemented);

    vst3::TUID class_id;
    // Junk again: the call returns kResultFalse yet must still zero the whole id, so a host that
    // ignores the result does not read a random class.
    std::memset(class_id, 0x55, sizeof class_id);
    EXPECT_EQ(component.getControllerClassId(class_id), vst3::kResultFalse);  // no separate controller
    EXPECT_TRUE(std::all_of(std::begin(class_id), std::end(class_id), [](char c) { return c == 0; }));
    EXPECT_EQ(component.getControllerClassId(nullptr), vst3::kInvalidArgument);
}

TEST(PluginInstance, AcceptsOnlyOneStereoOutputAndNoInput) {
    PluginUnderTest plugin;
    vst3::SpeakerArrangement stereo[] = {vst3::kStereo, vst3::kStereo};
    vst3::SpeakerArrangement mono[] = {vst3::kMono};
    struct Case {
        const char* name;
        vst3::SpeakerArrangement* inputs;
        std::int32_t ins;
        vst3::SpeakerArrangement* outputs;
        std::int32_t outs;
        vst3::tresult result;
    };
    // The stereo array has two entries, so the "two outputs" row is refused for its count and not
    // for a wrong arrangement. The row without an array claims one output, which must be refused
    // without reading through the null pointer.
    const Case cases[] = {
        {"one stereo output", nullptr, 0, stereo, 1, vst3::kResultOk},
        {"a stereo input too", stereo, 1, stereo, 1, vst3::kResultFalse},
        {"a mono output", nullptr, 0, mono, 1, vst3::kResultFalse},
        {"two outputs", nullptr, 0, stereo, 2, vst3::kResultFalse},
        {"no output array", nullptr, 0, nullptr, 1, vst3::kResultFalse},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plugin.processor->setBusArrangements(c.inputs, c.ins, c.outputs, c.outs), c.result) << c.name;
    }
    // Read back after the refused requests above: the output is still stereo, so a refusal changes
    // nothing.
    vst3::SpeakerArrangement arrangement = 0;
    EXPECT_EQ(plugin.processor->getBusArrangement(vst3::kOutput, 0, arrangement), vst3::kResultOk);
    EXPECT_EQ(arrangement, vst3::kStereo);
    EXPECT_EQ(plugin.processor->getBusArrangement(vst3::kInput, 0, arrangement), vst3::kInvalidArgument);
    EXPECT_EQ(plugin.processor->canProcessSampleSize(vst3::kSample32), vst3::kResultOk);
    EXPECT_EQ(plugin.processor->canProcessSampleSize(vst3::kSample64), vst3::kResultFalse);
    EXPECT_EQ(plugin.processor->getLatencySamples(), 0u);
}

TEST(PluginInstance, SetupChecksItsArgumentsBeforeAskingTheEngine) {
    struct Case {
        const char* name;
        vst3::ProcessSetup setup;
        vst3::tresult result;
        // The rates at which the engine was asked for a renderer; an empty list means the call was
        // turned down before it got that far.
        std::vector<std::uint32_t> renderer_rates;
        std::uint32_t tail;
    };
    // A bad block or sample size gives kInvalidArgument, a bad rate kResultFalse, and both leave
    // the tail at 0. Block sizes are probed on both sides of the limit, 1048576 and 1048577. An
    // accepted rate is rounded to whole hertz and the tail is twice that: 44100.5 becomes 44101,
    // hence 88202 samples.
    const Case cases[] = {
        {"block of 0", setup_of(48000, 0), vst3::kInvalidArgument, {}, 0},
        {"block of 1048577", setup_of(48000, 1048577), vst3::kInvalidArgument, {}, 0},
        {"64-bit samples", setup_of(48000, 512, vst3::kSample64), vst3::kInvalidArgument, {}, 0},
        {"15999.9 Hz", setup_of(15999.9), vst3::kResultFalse, {}, 0},
        {"192000.5 Hz", setup_of(192000.5), vst3::kResultFalse, {}, 0},
        {"NaN Hz", setup_of(std::nan("")), vst3::kResultFalse, {}, 0},
        {"block of 1048576", setup_of(48000, 1048576), vst3::kResultOk, {48000}, 96000},
        {"44100.4 Hz", setup_of(44100.4), vst3::kResultOk, {44100}, 88200},
        {"44100.5 Hz rounds up", setup_of(44100.5), vst3::kResultOk, {44101}, 88202},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each row, so renderer_rates and the tail cannot carry over from an
        // earlier accepted set-up.
        PluginUnderTest plugin;
        vst3::ProcessSetup setup = c.setup;
        EXPECT_EQ(plugin.processor->setupProcessing(setup), c.result);
        EXPECT_EQ(plugin.control->renderer_rates, c.renderer_rates);
        EXPECT_EQ(plugin.processor->getTailSamples(), c.tail);
    }
}

TEST(PluginInstance, AFailedSetupKeepsTheEarlierProcessor) {
    PluginUnderTest plugin;
    vst3::ProcessSetup first = setup_of(48000, 256);
    ASSERT_EQ(plugin.processor->setupProcessing(first), vst3::kResultOk);
    // From here on the engine refuses to build a renderer, so the second set-up passes its
    // argument checks and fails afterwards.
    plugin.control->fail_renderer = true;
    vst3::ProcessSetup second = setup_of(96000, 1024);
    EXPECT_EQ(plugin.processor->setupProcessing(second), vst3::kResultFalse);
    // Twice the first rate of 48000; had the second set-up taken hold, the tail would be 192000.
    EXPECT_EQ(plugin.processor->getTailSamples(), 96000u);
    ASSERT_EQ(plugin.component->setActive(1), vst3::kResultOk);
    ASSERT_EQ(plugin.processor->setProcessing(1), vst3::kResultOk);
    // 512 frames lie between the two set-ups' limits of 256 and 1024, so the refusal shows which
    // limit is in force.
    test_support::ProcessBlock block(512);
    EXPECT_EQ(plugin.processor->process(block.data), vst3::kInvalidArgument);  // still 256 at most
    test_support::ProcessBlock fits(256);
    EXPECT_EQ(plugin.processor->process(fits.data), vst3::kResultOk);
}

TEST(PluginInstance, ActivationFollowsTheSetupAndProcessingFollowsActivation) {
    // Each step is a call and its result on one object, in order.
    struct Step {
        const char* call;
        vst3::tresult result;
    };
    // One object lives through the whole table, so a row depends on the rows before it and
    // inserting or moving one changes what the later ones should return.
    const Step steps[] = {
        {"setActive(1)", vst3::kResultFalse},  // no set-up yet
        {"setProcessing(1)", vst3::kResultFalse},
        {"setupProcessing", vst3::kResultOk},
        {"setProcessing(1)", vst3::kResultFalse},  // set up but inactive
        {"setActive(1)", vst3::kResultOk},
        {"setupProcessing", vst3::kInvalidArgument},  // not while active
        {"setProcessing(1)", vst3::kResultOk},
        {"setActive(0)", vst3::kResultOk},
        {"setProcessing(1)", vst3::kResultFalse},  // deactivation ended processing too
        {"setActive(1)", vst3::kResultOk},
        {"terminate", vst3::kResultOk},
        {"setProcessing(1)", vst3::kResultFalse},  // terminate left it inactive
        {"initialize", vst3::kResultOk},
        {"setProcessing(1)", vst3::kResultFalse},  // and initialize does not reactivate
        {"setActive(1)", vst3::kResultOk},         // the processor survived
        {"setProcessing(1)", vst3::kResultOk},
        {"setProcessing(0)", vst3::kResultOk},
    };
    PluginUnderTest plugin;
    for (const Step& step : steps) {
        const std::string call = step.call;
        // No row expects kInternalError, so a call name that matches none of the branches below
        // fails the test instead of being skipped silently.
        vst3::tresult result = vst3::kInternalError;
        vst3::ProcessSetup setup = setup_of(48000);
        if (call == "setActive(1)") result = plugin.component->setActive(1);
        if (call == "setActive(0)") result = plugin.component->setActive(0);
        if (call == "setProcessing(1)") result = plugin.processor->setProcessing(1);
        if (call == "setProcessing(0)") result = plugin.processor->setProcessing(0);
        if (call == "setupProcessing") result = plugin.processor->setupProcessing(setup);
        if (call == "terminate") result = plugin.component->terminate();
        // Goes through the controller while terminate goes through the component: both faces act
        // on the same activation state.
        if (call == "initialize") result = plugin.controller->initialize(nullptr);
        EXPECT_EQ(result, step.result) << call;
    }
}

// A handler whose callbacks do nothing; it exists so that the test can see who still holds a
// reference to it.
class CountedHandler final : public vst3host::HostObject<CountedHandler, vst3::IComponentHandler> {
public:
    vst3::tresult beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult performEdit(vst3::ParamID, vst3::ParamValue) override { return vst3::kResultOk; }
    vst3::tresult endEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult restartComponent(std::int32_t) override { return vst3::kResultOk; }
    // release returns the count left after it, so the pair reports the current count without
    // changing it. That holds as long as no other thread touches the references in between.
    std::uint32_t count() {
        addRef();
        return release();
    }
};

// The object holds the host's handler through the host bridge until terminate lets it go; after
// terminate the bridge stays closed until the next initialize.
TEST(PluginInstance, HoldsTheComponentHandlerUntilTerminate) {
    PluginUnderTest plugin;
    // adopt takes over the reference the new object is born with, so the count is 1 here and
    // anything above that belongs to the plug-in.
    auto handler = ComPtr<CountedHandler>::adopt(new CountedHandler());
    EXPECT_EQ(plugin.controller->setComponentHandler(handler.get()), vst3::kResultOk);
    EXPECT_EQ(handler->count(), 2u);
    EXPECT_EQ(plugin.component->terminate(), vst3::kResultOk);
    EXPECT_EQ(handler->count(), 1u);
    // The call still returns kResultOk after terminate, so the count on the next line is the only
    // sign that the handler was not kept.
    EXPECT_EQ(plugin.controller->setComponentHandler(handler.get()), vst3::kResultOk);
    EXPECT_EQ(handler->count(), 1u);  // closed: stored nowhere
    EXPECT_EQ(plugin.component->initialize(nullptr), vst3::kResultOk);
    EXPECT_EQ(plugin.controller->setComponentHandler(handler.get()), vst3::kResultOk);
    EXPECT_EQ(handler->count(), 2u);
    // The three pointers share one count, so the object lives until the last of them is reset. The
    // test's own handler pointer outlives it, which makes the final count readable.
    plugin.component.reset();
    plugin.processor.reset();
    plugin.controller.reset();  // the last release closes the bridge
    EXPECT_EQ(handler->count(), 1u);
}

}  // namespace
}  // namespace tarvel::vst
