/*
 * Drives the factory through its COM interfaces, with engines supplied by a test constructor. Each
 * fixture test gets a fresh factory and a shared control object whose live_engines counter tells
 * whether refused objects are really gone. Ownership is checked by reading reference counts, and
 * many outputs are filled with nonzero values first, so that a field or pointer the factory
 * forgets to write makes the test fail.
 */
#include "plugin-kit/object/plugin_factory.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "test-support/vst_plugin/test_engine.hpp"
#include "vst3-abi/processing.hpp"
#include "vst3-host-core/com/host_object.hpp"

namespace tarvel::vst {
namespace {

using vst3host::ComPtr;

struct FactoryTest : ::testing::Test {
    // Must stay above factory, whose initializer reads it: members are initialized in declaration
    // order.
    std::shared_ptr<test_support::TestEngineControl> control = std::make_shared<test_support::TestEngineControl>();
    // adopt() takes over the reference the new factory starts with. Adding another would break the
    // tests that expect a count of 1.
    ComPtr<vst3::IPluginFactory> factory =
        ComPtr<vst3::IPluginFactory>::adopt(new_plugin_factory(test_support::test_engine_constructor(control)));

    // The interface has no way to ask for the count, so this adds a reference and reports what is
    // left after dropping it. An object with one owner goes 1, 2, 1 and the answer is 1. The
    // object must be alive, and its count ends unchanged.
    std::uint32_t count_of(vst3::FUnknown* object) {
        object->addRef();
        return object->release();
    }
};

// An empty span counts as all zero, so callers must pass an offset that leaves something to check.
bool all_zero(std::span<const char> field) {
    return std::all_of(field.begin(), field.end(), [](char c) { return c == 0; });
}

// The class id is the letters "MrvkTrVlAudio001" in reading order: the Linux order of ids, where the
// COM layout would have swapped the first eight letters.
TEST(PluginClassId, ReadsAsItsLettersInOrder) {
    // The length of 16 leaves out the literal's terminator, which the id does not have.
    EXPECT_EQ(std::memcmp(plugin_class_id.bytes, "MrvkTrVlAudio001", 16), 0);
}

TEST_F(FactoryTest, DescribesTheOneInstrumentClass) {
    vst3::PFactoryInfo info;
    // With this fill, a field that getFactoryInfo() skipped would hold 0x55 bytes and could not
    // pass for cleared.
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(factory->getFactoryInfo(&info), vst3::kResultOk);
    EXPECT_STREQ(info.vendor, "Morvek Software");
    // The vendor text has 15 characters, so the span starts at its terminator and covers the rest
    // of the field. EXPECT_STREQ alone would stop at that terminator.
    EXPECT_TRUE(all_zero(std::span(info.vendor).subspan(15)));
    EXPECT_TRUE(all_zero(info.url));
    EXPECT_TRUE(all_zero(info.email));
    EXPECT_EQ(info.flags, 16);
    EXPECT_EQ(factory->countClasses(), 1);

    auto factory2 = ComPtr<vst3::IPluginFactory2>::query(factory.get());
    ASSERT_TRUE(factory2);
    vst3::PClassInfo2 info2;
    std::memset(&info2, 0x55, sizeof info2);
    ASSERT_EQ(factory2->getClassInfo2(0, &info2), vst3::kResultOk);
    EXPECT_EQ(std::memcmp(info2.cid, plugin_class_id.bytes, 16), 0);
    EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(info2.category, "Audio Module Class");
    EXPECT_STREQ(info2.name, "Tarvel");
    EXPECT_EQ(info2.classFlags, 0u);
    EXPECT_STREQ(info2.subCategories, "Instrument|Synth");
    EXPECT_STREQ(info2.vendor, "Morvek Software");
    EXPECT_STREQ(info2.version, "0.1.0");
    EXPECT_STREQ(info2.sdkVersion, "VST 3.8.1");
    // The name has 6 characters, so this checks the terminator and the padding after it.
    EXPECT_TRUE(all_zero(std::span(info2.name).subspan(6)));

    vst3::PClassInfo info1;
    ASSERT_EQ(factory->getClassInfo(0, &info1), vst3::kResultOk);
    // Compares whole structs, so PClassInfo must match the start of PClassInfo2 byte for byte.
    // info1 was not filled beforehand: the check also needs the zeros that copy_char8_field writes
    // after each text.
    EXPECT_EQ(std::memcmp(&info1, &info2, sizeof info1), 0);  // the first four fields agree
}

TEST_F(FactoryTest, RefusesWhatItCannotAnswer) {
    auto factory2 = ComPtr<vst3::IPluginFactory2>::query(factory.get());
    vst3::PClassInfo info;
    vst3::PClassInfo2 info2;
    // Index 1 is the first one past the single class. The index is signed, so -1 is tried below as
    // well.
    EXPECT_EQ(factory->getClassInfo(1, &info), vst3::kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(0, nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(factory2->getClassInfo2(-1, &info2), vst3::kInvalidArgument);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), vst3::kInvalidArgument);

    struct Case {
        const char* name;
        const vst3::Uid* iid;
        vst3::tresult result;
    };
    const Case cases[] = {
        {"FUnknown", &vst3::FUnknown::iid, vst3::kResultOk},
        {"IPluginFactory", &vst3::IPluginFactory::iid, vst3::kResultOk},
        {"IPluginFactory2", &vst3::IPluginFactory2::iid, vst3::kResultOk},
        {"IPluginFactory3, though the flags say Unicode", &vst3::IPluginFactory3::iid, vst3::kNoInterface},
        {"IComponent", &vst3::IComponent::iid, vst3::kNoInterface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-null so that a refused query has to clear it to satisfy the pointer check
        // below.
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->queryInterface(c.iid->data(), &obj), c.result);
        EXPECT_EQ(obj == nullptr, c.result != vst3::kResultOk);
        // Gives back the reference that the query added; without this the final count would be too
        // high.
        if (obj != nullptr) static_cast<vst3::FUnknown*>(obj)->release();
    }
    void* obj = reinterpret_cast<void*>(1);
    // A null id still clears the output pointer. A null output pointer leaves nothing to clear,
    // and both are invalid arguments rather than missing interfaces.
    EXPECT_EQ(factory->queryInterface(nullptr, &obj), vst3::kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(factory->queryInterface(vst3::FUnknown::iid.data(), nullptr), vst3::kInvalidArgument);
    // factory2 holds a reference of its own, which has to go before the count can be 1.
    factory2.reset();
    EXPECT_EQ(count_of(factory.get()), 1u);  // every answered query was one reference
}

TEST_F(FactoryTest, EveryCallGetsAFactoryOfItsOwn) {
    // Kept as a raw pointer so that the test can see the last release() return 0.
    vst3::IPluginFactory* second = new_plugin_factory(test_support::test_engine_constructor(control));
    ASSERT_NE(second, factory.get());
    EXPECT_EQ(count_of(second), 1u);
    EXPECT_EQ(second->release(), 0u);
    EXPECT_EQ(count_of(factory.get()), 1u);
}

TEST_F(FactoryTest, CreatesObjectsOnlyOfItsClassAndWithTheirInterfaces) {
    vst3::Uid other_class = plugin_class_id;
    // Flips the lowest bit of the last byte, turning '1' (0x31) into '0' (0x30). The first 15
    // bytes still match, so a comparison that stopped short would wrongly accept this id.
    other_class.bytes[15] ^= 1;
    struct Case {
        const char* name;
        const vst3::Uid* cid;
        const vst3::Uid* iid;
        vst3::tresult result;
    };
    const Case cases[] = {
        {"component", &plugin_class_id, &vst3::IComponent::iid, vst3::kResultOk},
        {"controller", &plugin_class_id, &vst3::IEditController::iid, vst3::kResultOk},
        {"one byte off the class", &other_class, &vst3::IComponent::iid, vst3::kNoInterface},
        {"an interface the object lacks", &plugin_class_id, &vst3::IConnectionPoint::iid, vst3::kNoInterface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->createInstance(c.cid->data(), c.iid->data(), &obj), c.result);
        if (c.result != vst3::kResultOk) {
            EXPECT_EQ(obj, nullptr);
            EXPECT_EQ(control->live_engines.load(), 0);  // a refused object is destroyed at once
            continue;
        }
        auto* object = static_cast<vst3::FUnknown*>(obj);
        EXPECT_EQ(count_of(object), 1u);  // owned by the caller alone
        EXPECT_EQ(object->release(), 0u);
    }
    void* obj = nullptr;
    // Each of these calls has exactly one null argument, so no check can hide behind another.
    EXPECT_EQ(factory->createInstance(nullptr, vst3::IComponent::iid.data(), &obj), vst3::kInvalidArgument);
    EXPECT_EQ(factory->createInstance(plugin_class_id.data(), nullptr, &obj), vst3::kInvalidArgument);
    EXPECT_EQ(factory->createInstance(plugin_class_id.data(), vst3::IComponent::iid.data(), nullptr),
              vst3::kInvalidArgument);
}

TEST_F(FactoryTest, AnEngineThatCannotBeBuiltIsOutOfMemory) {
    // The constructor reports failure with an empty optional instead of throwing. The class id
    // used below is the right one, so the call gets past the id check and reaches this
    // constructor.
    ComPtr<vst3::IPluginFactory> failing = ComPtr<vst3::IPluginFactory>::adopt(
        new_plugin_factory([]() -> std::optional<EngineBinding> { return std::nullopt; }));
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(failing->createInstance(plugin_class_id.data(), vst3::IComponent::iid.data(), &obj), vst3::kOutOfMemory);
    EXPECT_EQ(obj, nullptr);
}

// An instance holds no link to its factory: it works on after the factory is gone.
TEST_F(FactoryTest, AnInstanceOutlivesItsFactory) {
    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(plugin_class_id.data(), vst3::IAudioProcessor::iid.data(), &obj),
              vst3::kResultOk);
    // Drops the fixture's reference, the only one, so the factory is destroyed before the instance
    // is used.
    factory.reset();
    // The pointer was queried as IAudioProcessor and must be cast back to that type: the
    // instance's faces lie at different addresses. adopt() then takes the caller's reference and
    // releases it at the end.
    auto processor = ComPtr<vst3::IAudioProcessor>::adopt(static_cast<vst3::IAudioProcessor*>(obj));
    EXPECT_EQ(processor->canProcessSampleSize(vst3::kSample32), vst3::kResultOk);
}

}  // namespace
}  // namespace tarvel::vst
