/*
 * Tests bundle discovery on disk: the folder walk, the choice of a module file, the build.json
 * reader and the list of scan roots. The disk tests build a throwaway tree, run the code on it and
 * compare paths or values. The scan root cases instead pass a hand-made environment, so they do
 * not depend on the variables of the machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

#include "test-support/vst3-fixtures/temp_tree.hpp"
#include "vst3-host-core/bundle/detail/build_info.hpp"
#include "vst3-host-core/bundle/detail/bundle_binary.hpp"
#include "vst3-host-core/bundle/detail/bundle_walk.hpp"
#include "vst3-host-core/bundle/scan_roots.hpp"

namespace tarvel::vst3host {
namespace {

namespace fs = std::filesystem;
using vst3fixture::TempTree;

// Makes the walk's result comparable: paths become relative to the tree, and sorting removes the
// listing order, which the filesystem decides. The sort is by bytes, so upper case comes before
// lower case and BARE2.VST3 before Bare.so.
std::vector<std::string> walk_relative(const TempTree& tree, const fs::path& root) {
    std::vector<fs::path> found;
    walk_scan_root(root, 0, found);
    std::vector<std::string> names;
    for (const fs::path& path : found) names.push_back(path.lexically_relative(tree.root()).string());
    std::ranges::sort(names);
    return names;
}

// The walk enters a, b, c and d at depths 1 to 4, so Deep4 is found while listing d. Folder e
// would be depth 5 and is not listed, which hides Deep5. Below.so is missing because bare modules
// count only at depth 0, and Inner.vst3 because a bundle is not entered.
TEST(BundleWalk, FindsBundlesToFourLevelsAndBareModulesOnlyInTheRoot) {
    TempTree tree;
    tree.bundle("root/a/b/c/d/Deep4.vst3");
    tree.bundle("root/a/b/c/d/e/Deep5.vst3");
    tree.bundle("root/Upper.VST3");
    // A name that is only a leading dot and "vst3" has no extension, so this folder is no bundle.
    // The same rule lets the home folder's .vst3 be walked as a root.
    tree.folder("root/.vst3");
    tree.file("root/Bare.so");
    tree.file("root/BARE2.VST3");
    tree.file("root/sub/Below.so");
    tree.file("root/notes.txt");
    tree.bundle("root/Outer.vst3/Contents/Inner.vst3");
    EXPECT_EQ(walk_relative(tree, tree / "root"),
              (std::vector<std::string>{"root/BARE2.VST3", "root/Bare.so", "root/Outer.vst3", "root/Upper.VST3",
                                        "root/a/b/c/d/Deep4.vst3"}));
}

// Covers the check the walk makes on the path it is given, before any listing. A root that is
// itself a bundle or module is the only find.
TEST(BundleWalk, RootsThatAreThemselvesFindsOrNothing) {
    TempTree tree;
    tree.bundle("Only.vst3");
    tree.file("Module.VST3");
    tree.file("Module.so");
    tree.file("plain.txt");
    struct Case {
        const char* name;
        std::string root;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"a bundle root yields itself", "Only.vst3", {"Only.vst3"}},
        {"a module root yields itself", "Module.VST3", {"Module.VST3"}},
        {"an .so module root yields itself", "Module.so", {"Module.so"}},
        {"another file yields nothing", "plain.txt", {}},
        {"a missing root yields nothing", "missing", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walk_relative(tree, tree / c.root), c.found) << c.name;
    }
}

// A folder link back to the root is walked only as deep as the limit allows, so the walk ends.
TEST(BundleWalk, LinkLoopEndsAtTheDepthLimit) {
    TempTree tree;
    tree.bundle("root/B.vst3");
    // Each pass through the link adds one level: root is depth 0 and four loops make depth 4,
    // which gives five finds. The fifth loop is depth 5 and returns at once.
    fs::create_directory_symlink(tree / "root", tree / "root/loop");
    EXPECT_EQ(walk_relative(tree, tree / "root"),
              (std::vector<std::string>{"root/B.vst3", "root/loop/B.vst3", "root/loop/loop/B.vst3",
                                        "root/loop/loop/loop/B.vst3", "root/loop/loop/loop/loop/B.vst3"}));
}

// Foo holds both candidates, and the vst3 extension wins because it is tried first. Other has no
// file named after its stem, so the listing supplies Else.SO, matched without regard to case, and
// passes over readme.txt. Windows has a Contents folder but not the architecture folder looked
// for, so it counts as not found.
TEST(BundleBinary, ResolvesTheStemThenTheFirstModuleListed) {
    TempTree tree;
    tree.file("Foo.vst3/Contents/x86_64-linux/Foo.vst3");
    tree.file("Foo.vst3/Contents/x86_64-linux/Foo.so");
    tree.file("Bar.vst3/Contents/x86_64-linux/Bar.so");
    tree.file("Other.vst3/Contents/x86_64-linux/Else.SO");
    tree.file("Other.vst3/Contents/x86_64-linux/readme.txt");
    tree.folder("Empty.vst3/Contents/x86_64-linux");
    tree.folder("NoContents.vst3");
    tree.file("Windows.vst3/Contents/x86_64-win/Windows.vst3");
    struct Case {
        const char* bundle;
        const char* module;  // empty: not found
    };
    const Case cases[] = {
        {"Foo.vst3", "Foo.vst3/Contents/x86_64-linux/Foo.vst3"},
        {"Bar.vst3", "Bar.vst3/Contents/x86_64-linux/Bar.so"},
        {"Other.vst3", "Other.vst3/Contents/x86_64-linux/Else.SO"},
        {"Bar.vst3/Contents/x86_64-linux/Bar.so", "Bar.vst3/Contents/x86_64-linux/Bar.so"},
        {"Empty.vst3", ""},
        {"NoContents.vst3", ""},
        {"Windows.vst3", ""},
        {"Missing.vst3", ""},
    };
    for (const Case& c : cases) {
        const auto module = resolve_bundle_binary(tree / c.bundle);
        if (*c.module == 0) {
            ASSERT_FALSE(module) << c.bundle;
            // The message must carry the bundle path as the caller gave it, not the folder that
            // was searched.
            EXPECT_EQ(module.error().display(), "VST3 bundle not found at " + (tree / c.bundle).string());
        } else {
            EXPECT_EQ(module.value(), tree / c.module) << c.bundle;
        }
    }
}

// An empty product is expected as "", distinct from nullopt, which stands for every kind of
// rejection.
TEST(BuildInfo, ReadsTheProductOnlyUnderTheSchema) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> product;
    };
    const Case cases[] = {
        {"schema and product", R"({"schema":"morvek.vst3-bundle.v1","product":"fennor"})", "fennor"},
        {"further keys", R"({"build":3,"schema":"morvek.vst3-bundle.v1","product":"gralvo","x":[1]})", "gralvo"},
        {"empty product", R"({"schema":"morvek.vst3-bundle.v1","product":""})", ""},
        {"product a number", R"({"schema":"morvek.vst3-bundle.v1","product":7})", std::nullopt},
        {"no product", R"({"schema":"morvek.vst3-bundle.v1"})", std::nullopt},
        {"other schema", R"({"schema":"morvek.vst3-bundle.v2","product":"fennor"})", std::nullopt},
        {"no schema", R"({"product":"fennor"})", std::nullopt},
        {"not an object", R"(["morvek.vst3-bundle.v1"])", std::nullopt},
        {"not JSON", "{", std::nullopt},
        {"not UTF-8", "{\"schema\":\"morvek.vst3-bundle.v1\",\"product\":\"\xff\"}", std::nullopt},
    };
    for (const Case& c : cases) {
        TempTree tree;
        tree.file("B.vst3/Contents/Resources/build.json", c.text);
        EXPECT_EQ(read_bundle_build_info(tree / "B.vst3"), c.product) << c.name;
    }
    TempTree tree;
    EXPECT_EQ(read_bundle_build_info(tree / "B.vst3"), std::nullopt) << "no file";
    tree.folder("B.vst3/Contents/Resources");
    // No writer ever opens this FIFO, so a blocking open in the reader would hang the test instead
    // of failing it.
    ASSERT_EQ(mkfifo((tree / "B.vst3/Contents/Resources/build.json").c_str(), 0600), 0);
    EXPECT_EQ(read_bundle_build_info(tree / "B.vst3"), std::nullopt) << "a FIFO is not read";
}

TEST(ScanRoots, EnvironmentRootsOnlyWhenAbsolute) {
    const fs::path exe = "/opt/tarvel/bin/tarvel";
    const std::vector<fs::path> fixed{"/usr/lib/vst3", "/usr/local/lib/vst3"};
    // Builds the expected list in the order of the code under test: environment roots, the two
    // fixed folders, then the plugins folder unless beside is false.
    auto with = [&](std::vector<fs::path> first, bool beside = true) {
        first.insert(first.end(), fixed.begin(), fixed.end());
        if (beside) first.emplace_back("/opt/tarvel/bin/plugins");
        return first;
    };
    struct Case {
        const char* name;
        ScanEnvironment environment;
        std::vector<fs::path> roots;
    };
    const Case cases[] = {
        {"nothing set", {.executable = exe}, with({})},
        {"all set",
         {.local_app_data = "/data", .common_program_files = "/common", .home = "/home/u", .executable = exe},
         with({"/data/Programs/Common/VST3", "/common/VST3", "/home/u/.vst3"})},
        {"empty values", {.local_app_data = "", .common_program_files = "", .home = "", .executable = exe}, with({})},
        {"relative values",
         {.local_app_data = "data", .common_program_files = "./c", .home = "home", .executable = exe},
         with({})},
        {"no executable", {.home = "/root"}, with({"/root/.vst3"}, false)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scan_roots_for(c.environment), c.roots) << c.name;
    }
    // This call uses the real path of the test program, so only the last two path components can
    // be checked.
    const auto beside = bundle_beside_executable("Fennor");
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->filename(), "Fennor.vst3");
    EXPECT_EQ(beside->parent_path().filename(), "plugins");
}

}  // namespace
}  // namespace tarvel::vst3host
