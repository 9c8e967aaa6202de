/*
 * Runs bundles on disk through the real probe child and compares what arrives in the parent. One
 * test probes the fixtures singly and expects complete descriptors; the other scans the default
 * roots, which also exercises the ordering of the result and the error list. Both depend on the
 * child executable named by the build, and the second on the installed plug-ins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "vst3-host-core/bundle/scan_roots.hpp"
#include "vst3-host-core/discovery/plugin_scan.hpp"

namespace tarvel::vst3host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vst3fixture::fixture_bundle;

// The real child with the product's own time-out: real modules load slowly on a busy machine.
const ProbeSettings child{TARVEL_VST3_PROBE_CHILD, default_probe_timeout};

TEST(RealBundles, FixtureClassRecordsReachTheParent) {
    struct Case {
        const char* fixture;
        PluginDescriptor expected;
    };
    // One row per kind of factory: a full record, the oldest record (version and sub-categories
    // stay empty), and a bundle with a product id. The bundle and module paths are left empty here
    // because they are known only at run time.
    const Case cases[] = {
        {"fixture_gain",
         {"5441524c464958544741494e45464658", "Fixture Gain", "Tarvel Fixtures", "1.0.0", "Audio Module Class", "Fx"}},
        {"fixture_oldest_factory",
         {"5441524c464958544741494e45464658", "Fixture Gain", "Tarvel Fixtures", "", "Audio Module Class", ""}},
        {"fixture_product",
         {"5441524c464958544741494e45464658", "Fixture Gain", "Tarvel Fixtures", "1.0.0", "Audio Module Class", "Fx",
          {}, {}, "fennor"}},
    };
    for (const Case& c : cases) {
        const auto probed = probe_bundle(child, fixture_bundle(c.fixture));
        // A failed probe ends the test here with the error's text; going on would read a value
        // that is not there.
        ASSERT_TRUE(probed) << c.fixture << ": " << probed.error().display();
        ASSERT_EQ(probed->size(), 1u) << c.fixture;
        // Copied because the table is const; the paths set next are part of the comparison.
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
    // On success the message is not evaluated, so an empty error list is never asked for its first
    // element.
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    std::vector<std::string> names;
    for (const PluginDescriptor& descriptor : result.descriptors) {
        names.push_back(descriptor.name);
        // The uid has to arrive as 32 lower-case digits with nothing around them.
        EXPECT_TRUE(std::regex_match(descriptor.uid, std::regex("[0-9a-f]{32}"))) << descriptor.uid;
        EXPECT_EQ(descriptor.category, "Audio Module Class");
        EXPECT_EQ(descriptor.bundle_path.parent_path(), "/usr/lib/vst3");
    }
    // Sorted by lower-cased name, so the odd capitals in "ZaMultiComp" do not matter:
    // "zamulticomp" follows "zamtube" and precedes "zamverb". Every class the scan finds must be
    // in this list.
    EXPECT_EQ(names, (std::vector<std::string>{"ZamAutoSat", "ZaMaximX2", "ZamComp", "ZamCompX2", "ZamDelay",
                                              "ZamDynamicEQ", "ZamEQ2", "ZamGate", "ZamGateX2", "ZamGEQ31",
                                              "ZamGrains", "ZamHeadX2", "ZamPhono", "ZamTube", "ZaMultiComp",
                                              "ZaMultiCompX2", "ZamVerb"}));
    // One plug-in is checked in depth: the "|"-separated sub-categories stay a single text, and
    // the module is the library inside the bundle, not the bundle itself.
    const auto verb = std::ranges::find(result.descriptors, "ZamVerb", &PluginDescriptor::name);
    ASSERT_NE(verb, result.descriptors.end());
    EXPECT_EQ(verb->sub_categories, "Fx|Reverb|Stereo");
    EXPECT_EQ(verb->module_path, "/usr/lib/vst3/ZamVerb.vst3/Contents/x86_64-linux/ZamVerb.so");
}

}  // namespace
}  // namespace tarvel::vst3host
