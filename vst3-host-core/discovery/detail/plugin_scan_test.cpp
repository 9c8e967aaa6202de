/*
 * Tests the scan from root folders to the finished list, along with its name folding. Most cases
 * build a temporary folder tree whose bundles hold small scripts that write a reply or exit with a
 * code; one uses fixture modules that crash, abort or answer oddly. The checks rely on order:
 * errors follow the probe order, while descriptors follow the lower-cased names.
 */
#include "vst3-host-core/discovery/plugin_scan.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "test-support/vst3-fixtures/probe_children.hpp"
#include "test-support/vst3-fixtures/temp_tree.hpp"
#include "vst3-host-core/bundle/scan_roots.hpp"

namespace tarvel::vst3host {
namespace {

namespace fs = std::filesystem;
using vst3fixture::fixture_bundle;
using vst3fixture::TempTree;

const ProbeSettings& scripted = vst3fixture::scripted_child;
const ProbeSettings& child = vst3fixture::probe_child;

// A module script whose reply lists classes given as "uid digit:name".
std::string reply_script(std::initializer_list<std::pair<char, const char*>> classes) {
    std::string list;
    for (const auto& [digit, name] : classes) {
        if (!list.empty()) list += ',';
        // The digit is repeated 32 times to form a UID, so two classes given the same digit
        // collide on purpose. Doubled braces are fmt's escape for the literal ones of the JSON.
        list += fmt::format(R"({{"uid":"{}","name":"{}","vendor":"V","version":"1","sub_categories":"Fx"}})",
                            std::string(32, digit), name);
    }
    return fmt::format("write\n{{\"version\":1,\"result\":{{\"Ok\":[{}]}}}}", list);
}

std::vector<std::string> names(const ScanResult& result) {
    std::vector<std::string> list;
    for (const PluginDescriptor& descriptor : result.descriptors) list.push_back(descriptor.name);
    return list;
}

// Bytes order the paths, so root one is probed as B_fail, First, a_fail, b/Second. First therefore
// claims UIDs 1 and 2, and "stolen" and "Beta again" are dropped.
TEST(PluginScan, ProbesEachRootInPathOrderAndKeepsTheFirstClassOfAUid) {
    TempTree tree;
    tree.bundle("one/First.vst3", reply_script({{'1', "alpha"}, {'2', "Beta"}}));
    tree.bundle("one/b/Second.vst3", reply_script({{'3', "ALPHA"}, {'1', "stolen"}}));
    tree.bundle("one/a_fail.vst3", "exit 3");
    tree.bundle("one/B_fail.vst3", "exit 4");
    tree.bundle("two/Aaa.vst3", reply_script({{'4', "aaa"}, {'2', "Beta again"}}));
    tree.bundle("two/0_fail.vst3", "exit 5");
    const ScanResult result = scan_vst3_bundles({tree / "one", tree / "two"}, scripted);
    // "alpha" and "ALPHA" fold to the same key and stay in probe order, First before Second.
    EXPECT_EQ(names(result), (std::vector<std::string>{"aaa", "alpha", "ALPHA", "Beta"}));
    EXPECT_EQ(result.descriptors[1].bundle_path, tree / "one/First.vst3");
    EXPECT_EQ(result.descriptors[3].bundle_path, tree / "one/First.vst3");
    // 0_fail sorts before B_fail by name but comes last, because roots are not merged.
    EXPECT_EQ(result.errors, (std::vector<std::string>{
                                 (tree / "one/B_fail.vst3").string() + ": VST3 scanner exited with exit code: 4",
                                 (tree / "one/a_fail.vst3").string() + ": VST3 scanner exited with exit code: 3",
                                 (tree / "two/0_fail.vst3").string() + ": VST3 scanner exited with exit code: 5",
                             }));
}

// One bundle reached through two roots, or through a folder link, is probed once: one error line.
TEST(PluginScan, ProbesABundleOnceHoweverItIsReached) {
    TempTree tree;
    const fs::path bundle = tree.bundle("one/Failing.vst3", "exit 3");
    tree.folder("two");
    fs::create_directory_symlink(tree / "one", tree / "two/link");
    // The bundle is reached through its folder, through the link and as a root itself; the error
    // line carries the path met first.
    const ScanResult result = scan_vst3_bundles({tree / "one", tree / "two", bundle}, scripted);
    EXPECT_EQ(result.errors, (std::vector<std::string>{bundle.string() + ": VST3 scanner exited with exit code: 3"}));
    EXPECT_TRUE(result.descriptors.empty());
}

TEST(PluginScan, NoBundlesGiveEmptyLists) {
    TempTree tree;
    tree.file("empty/readme.txt");
    // A root that does not exist counts as empty and adds no error.
    const ScanResult result = scan_vst3_bundles({tree / "empty", tree / "missing"}, scripted);
    EXPECT_TRUE(result.descriptors.empty());
    EXPECT_TRUE(result.errors.empty());
}

// Each misbehaving bundle costs one line; the scan and this process go on to the next.
TEST(PluginScan, GoesOnAfterEachFailingBundle) {
    std::vector<fs::path> roots;
    for (const char* name : {"fixture_entry_crashes", "fixture_factory_aborts", "fixture_4097_classes",
                             "fixture_huge_metadata", "fixture_controllers_only", "fixture_product"}) {
        roots.push_back(fixture_bundle(name));
    }
    const ScanResult result = scan_vst3_bundles(roots, child);
    // Six roots give four errors and one class, so one bundle adds neither. ASSERT stops the test
    // before the indexing below could run past the end.
    ASSERT_EQ(result.errors.size(), 4u);
    EXPECT_EQ(result.errors[0], roots[0].string() + ": VST3 scanner exited with signal: 11 (SEGV)");
    EXPECT_EQ(result.errors[1], roots[1].string() + ": VST3 scanner exited with signal: 6 (ABRT)");
    ASSERT_EQ(result.descriptors.size(), 1u);
    EXPECT_EQ(result.descriptors[0].name, "Fixture Gain");
    EXPECT_EQ(result.descriptors[0].morvek_product_id, "fennor");
}

TEST(PluginScan, LowerCaseNamesFollowUnicode) {
    struct Case {
        const char* name;
        const char* lower;
    };
    // The non-ASCII rows need the C.UTF-8 locale, as the fallback folds ASCII only. The last
    // literal is split because B is a hex digit and would otherwise become part of the \xff
    // escape.
    const Case cases[] = {{"ZamVerb", "zamverb"},
                          {"ÄÖÜ Σ", "äöü σ"},
                          {"ǅ", "ǆ"},
                          {"Ⅻ", "ⅻ"},
                          {"a\xff"
                           "B",
                           "a\xff"
                           "b"}};
    for (const Case& c : cases) EXPECT_EQ(lower_case_name(c.name), c.lower) << c.name;
}

}  // namespace
}  // namespace tarvel::vst3host
