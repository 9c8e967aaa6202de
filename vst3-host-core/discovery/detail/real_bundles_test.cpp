/*
 * Checks probing against real shared libraries instead of hand-written replies. The fixture test
 * sends single bundles through the child process, and the scan test does the same for everything
 * under the default roots. The last test loads a module into the test process itself and puts a
 * wrapper around its factory, because the fallback to the 8-bit class records can only be seen
 * when the unicode ones are hidden.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "vst3-host-core/bundle/module_registry.hpp"
#include "vst3-host-core/bundle/scan_roots.hpp"
#include "vst3-host-core/discovery/plugin_scan.hpp"
#include "vst3-host-core/discovery/probe_child.hpp"

namespace tarvel::vst3host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vst3fixture::fixture_bundle;

// The real child with the product's own time-out: real modules load slowly on a busy machine.
const ProbeSettings child{TARVEL_VST3_PROBE_CHILD, default_probe_timeout};

// Compares whole descriptors, so a field lost anywhere between the factory, the child's reply and
// the parent shows up.
TEST(RealBundles, FixtureClassRecordsReachTheParent) {
    struct Case {
        const char* fixture;
        PluginDescriptor expected;
    };
    // The three fixtures share uid, name and vendor and differ in what their factories can tell.
    // The oldest kind of record has no version or sub-categories, so those come back empty; the
    // product fixture adds a product id. The empty braces hold the places of the two paths, filled
    // in below.
    const Case cases[] = {
        {"fixture_gain",
         {"5441524c464958544741494e45464658", "Fixture Gain", "Tarvel Fixtures", "1.0.0", "Audio Module Class", "Fx"}},
        {"fixture_oldest_factory",
         {"5441524c464958544741494e45464658", "Fixture Gain", "Tarvel Fixtures", "", "Audio Module Class", ""}},
        {"fixture_product",
         {"5441524c464958544741494e45464658",
          "Fixture Gain",
          "Tarvel Fixtures",
          "1.0.0",
          "Audio Module Class",
          "Fx",
          {},
          {},
          "fennor"}},
    };
    for (const Case& c : cases) {
        const auto probed = probe_bundle(child, fixture_bundle(c.fixture));
        // Must be fatal, because the next line dereferences the result.
        ASSERT_TRUE(probed) << c.fixture << ": " << probed.error().display();
        ASSERT_EQ(probed->size(), 1u) << c.fixture;
        // The table is const and the paths depend on where the fixtures were built, so they are
        // set on a copy.
        PluginDescriptor expected = c.expected;
        expected.bundle_path = fixture_bundle(c.fixture);
        expected.module_path = vst3fixture::fixture_module_file(c.fixture);
        EXPECT_EQ(probed->front(), expected) << c.fixture;
    }
}

// Debian's zam-plugins: each bundle gives exactly its one audio class (the controller class is
// skipped), read through the unicode class records.
TEST(RealBundles, ZamPluginsThroughTheDefaultRoots) {
    const ScanResult result = scan_vst3_bundles(vst3_scan_roots(), child);
    // The streamed message is evaluated only when the check fails, so `front()` is not reached on
    // an empty list.
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    std::vector<std::string> names;
    for (const PluginDescriptor& descriptor : result.descriptors) {
        names.push_back(descriptor.name);
        // `regex_match` has to match the whole text: exactly 32 digits, lower case only.
        EXPECT_TRUE(std::regex_match(descriptor.uid, std::regex("[0-9a-f]{32}"))) << descriptor.uid;
        EXPECT_EQ(descriptor.category, "Audio Module Class");
        EXPECT_EQ(descriptor.bundle_path.parent_path(), "/usr/lib/vst3");
    }
    // The order ignores letter case: "ZaMaximX2" sorts as "zamaximx2", after "zamautosat" and
    // before "zamcomp". By raw bytes every "ZaM" name would come ahead of the "Zam" ones. The list
    // is exact, so another bundle with an audio class in these roots changes the outcome.
    EXPECT_EQ(names,
              (std::vector<std::string>{"ZamAutoSat", "ZaMaximX2", "ZamComp", "ZamCompX2", "ZamDelay", "ZamDynamicEQ",
                                        "ZamEQ2", "ZamGate", "ZamGateX2", "ZamGEQ31", "ZamGrains", "ZamHeadX2",
                                        "ZamPhono", "ZamTube", "ZaMultiComp", "ZaMultiCompX2", "ZamVerb"}));
    const auto verb = std::ranges::find(result.descriptors, "ZamVerb", &PluginDescriptor::name);
    // Fatal, since the end iterator must not be dereferenced below.
    ASSERT_NE(verb, result.descriptors.end());
    EXPECT_EQ(verb->sub_categories, "Fx|Reverb|Stereo");
    EXPECT_EQ(verb->module_path, "/usr/lib/vst3/ZamVerb.vst3/Contents/x86_64-linux/ZamVerb.so");
}

// A third-party factory seen without its unicode records, as a factory from before them is: it hides
// IPluginFactory3 and hands every other query to the real factory, so the extended records can only
// come from the real factory answering our IPluginFactory2 id.
class WithoutUnicodeRecords final : public vst3::IPluginFactory {
public:
    // Keeps a plain reference, so the real factory has to outlive this object.
    explicit WithoutUnicodeRecords(vst3::IPluginFactory& real) : real_(real) {}

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override {
        if (vst3::IPluginFactory3::iid.matches(iid)) {
            *obj = nullptr;
            return vst3::kNoInterface;
        }
        // A successful query returns the real factory's own interface, so its reference count is
        // the real one's and calls through it bypass this wrapper.
        return real_.queryInterface(iid, obj);
    }
    // The object lives on the test's stack, so counting is pointless and a release must not delete
    // it.
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    vst3::tresult getFactoryInfo(vst3::PFactoryInfo* info) override { return real_.getFactoryInfo(info); }
    std::int32_t countClasses() override { return real_.countClasses(); }
    vst3::tresult getClassInfo(std::int32_t index, vst3::PClassInfo* info) override {
        return real_.getClassInfo(index, info);
    }
    vst3::tresult createInstance(vst3::FIDString cid, vst3::FIDString iid, void** obj) override {
        return real_.createInstance(cid, iid, obj);
    }

private:
    vst3::IPluginFactory& real_;
};

TEST(RealBundles, AnEightBitFactoryGivesItsSubCategoriesVendorAndVersion) {
    const fs::path bundle = "/usr/lib/vst3/ZamComp.vst3";
    if (!fs::exists(bundle)) GTEST_SKIP() << "zam-plugins is not installed";
    // Declared before the wrapper and so destroyed after it: the handle must hold the library
    // while the factory is in use.
    auto module = load_bundle_module_handle(bundle);
    ASSERT_TRUE(module) << module.error().display();
    WithoutUnicodeRecords factory((*module)->module->factory());
    // No product id is passed in; this test is about the class records alone.
    const auto classes = enumerate_factory_classes(factory, bundle, (*module)->module->module_path(), std::nullopt);
    ASSERT_TRUE(classes) << classes.error().display();
    ASSERT_EQ(classes->size(), 1u);
    // As Ardour's scanner lists ZamComp.
    EXPECT_EQ(classes->front().name, "ZamComp");
    // Sub-categories and version are the proof: the oldest record carries neither, as the
    // `fixture_oldest_factory` row shows, so values here mean the 8-bit extended record was read.
    EXPECT_EQ(classes->front().sub_categories, "Fx|Dynamics|Mono");
    EXPECT_EQ(classes->front().vendor, "Damien Zammit");
    EXPECT_EQ(classes->front().version, "4.1.0");
}

}  // namespace
}  // namespace tarvel::vst3host
