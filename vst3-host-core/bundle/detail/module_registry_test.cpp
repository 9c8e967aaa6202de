/*
 * Tests loading and unloading with real fixture libraries. Each loaded fixture exposes a control
 * block through which a test reads the number of entry calls and plugs in a counter for exits.
 * Expected counts rely on the fixture not being loaded beforehand, so each test lets its modules
 * go before the next one starts.
 */
#include "vst3-host-core/bundle/module_registry.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "vst3-host-core/bundle/detail/bundle_binary.hpp"

namespace tarvel::vst3host {
namespace {

using vst3fixture::fixture_bundle;
using vst3fixture::fixture_module_file;
using vst3fixture::is_loaded;
using vst3fixture::loaded_control;

// Covers each stage that can fail: finding the file, the entry call and the factory. An absent
// factory function and one that returns null must give the same text.
TEST(ModuleLoading, FailuresCarryTheirMessages) {
    struct Case {
        std::filesystem::path path;
        std::string text;
    };
    const std::filesystem::path missing = "/nonexistent/Missing.vst3";
    const Case cases[] = {
        {fixture_bundle("fixture_entry_fails"), "failed to load VST3 library " +
                                                    fixture_module_file("fixture_entry_fails").string() +
                                                    ": ModuleEntry returned false"},
        {fixture_bundle("fixture_null_factory"),
         "VST3 module does not export GetPluginFactory: " + fixture_module_file("fixture_null_factory").string()},
        {fixture_bundle("fixture_no_factory"),
         "VST3 module does not export GetPluginFactory: " + fixture_module_file("fixture_no_factory").string()},
        {missing, "VST3 bundle not found at /nonexistent/Missing.vst3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto module = load_bundle_module(c.path);
        ASSERT_FALSE(module);
        EXPECT_EQ(module.error().display(), c.text);
        // A failed load must leave no library behind. The missing bundle is skipped, as it has no
        // module file to ask about.
        if (c.path != missing) {
            EXPECT_FALSE(is_loaded(resolve_bundle_binary(c.path).value()));
        }
    }
}

TEST(ModuleLoading, AFileThatIsNoLibraryReportsTheLoadersReason) {
    // Two steps up from the bundle is a folder, which dlopen cannot open as a library. Calling
    // load_shared_module directly skips the bundle lookup, which would have reported another error
    // first.
    const auto module = load_shared_module(fixture_bundle("fixture_gain") / ".." / "..");
    ASSERT_FALSE(module);
    EXPECT_NE(module.error().display().find("dlopen failed: "), std::string::npos);
}

TEST(ModuleLoading, DifferentSpellingsOfOneFileShareOneLoad) {
    const auto file = fixture_module_file("fixture_gain");
    const auto first = load_shared_module(file);
    ASSERT_TRUE(first);
    // Inserts an empty component and a "." into the path, so the text differs while the file is
    // the same. The entry count of 1 below proves that the three requests led to one load.
    const std::filesystem::path odd = file.parent_path().string() + "//./" + file.filename().string();
    const auto second = load_shared_module(odd);
    const auto through_bundle = load_bundle_module(fixture_bundle("fixture_gain"));
    ASSERT_TRUE(second && through_bundle);
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(first->get(), through_bundle->get());
    EXPECT_EQ((*second)->module_path(), file);  // the path of the load that made it
    EXPECT_EQ(loaded_control("fixture_gain")->entry_calls.load(), 1);
}

// Unloading runs the exit matching the entry; a fresh request loads afresh and enters again.
TEST(ModuleLoading, TheLastHolderUnloadsAndTheNextRequestLoadsAgain) {
    for (const char* name : {"fixture_gain", "fixture_initdll"}) {
        SCOPED_TRACE(name);
        // Declared before the modules so that it outlives them: the second load is released at the
        // end of the loop body and its exit still writes to this counter.
        std::atomic<int> exits{0};
        auto module = load_bundle_module(fixture_bundle(name));
        ASSERT_TRUE(module);
        loaded_control(name)->exit_counter = &exits;
        module->reset();
        EXPECT_EQ(exits.load(), 1);
        EXPECT_FALSE(is_loaded(fixture_module_file(name)));
        auto again = load_bundle_module(fixture_bundle(name));
        ASSERT_TRUE(again);
        // A count of 1, not 2, shows that the library's own data started afresh and was not left
        // over from the first load.
        EXPECT_EQ(loaded_control(name)->entry_calls.load(), 1);
        loaded_control(name)->exit_counter = &exits;
    }
}

// With neither entry function exported, the load records that no exit is due, so the counter stays
// at 0 although the library is closed.
TEST(ModuleLoading, AModuleWithoutEntryLoadsAndNeverGetsAnExit) {
    std::atomic<int> exits{0};
    auto module = load_bundle_module(fixture_bundle("fixture_no_entry"));
    ASSERT_TRUE(module);
    loaded_control("fixture_no_entry")->exit_counter = &exits;
    module->reset();
    EXPECT_FALSE(is_loaded(fixture_module_file("fixture_no_entry")));
    EXPECT_EQ(exits.load(), 0);
}

TEST(ModuleRegistry, HandlesAreSharedAndDeadEntriesWaitForTheNextInsertion) {
    ModuleRegistry registry;
    auto first = get_or_load_module(registry, fixture_bundle("fixture_gain"));
    // The bundle and its module file resolve to the same key, so both requests get one handle.
    auto second = get_or_load_module(registry, fixture_module_file("fixture_gain"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->get(), second->get());
    first->reset();
    second->reset();
    EXPECT_FALSE(is_loaded(fixture_module_file("fixture_gain")));
    EXPECT_EQ(registry.recorded_entries(), 1u);
    auto other = get_or_load_module(registry, fixture_bundle("fixture_instrument"));
    ASSERT_TRUE(other);
    // Inserting the second module first sweeps the dead entry, so the count is 1 again rather than
    // 2.
    EXPECT_EQ(registry.recorded_entries(), 1u);
}

TEST(ModuleRegistry, TwoThreadsAskingAtOnceGetOneHandle) {
    ModuleRegistry registry;
    std::shared_ptr<ModuleHandle> a;
    std::shared_ptr<ModuleHandle> b;
    {
        std::jthread one([&] { a = get_or_load_module(registry, fixture_bundle("fixture_gain")).value(); });
        std::jthread two([&] { b = get_or_load_module(registry, fixture_bundle("fixture_gain")).value(); });
    }
    EXPECT_EQ(a->module.get(), b->module.get());
    EXPECT_EQ(loaded_control("fixture_gain")->entry_calls.load(), 1);
}

TEST(BundleBinary, ResolvesTheLinuxLayout) {
    EXPECT_EQ(resolve_bundle_binary(fixture_bundle("fixture_gain")).value(), fixture_module_file("fixture_gain"));
    EXPECT_EQ(resolve_bundle_binary(fixture_module_file("fixture_gain")).value(), fixture_module_file("fixture_gain"));
    // Reads a bundle from the system folder, so it can pass only on a machine where that bundle is
    // installed.
    EXPECT_EQ(resolve_bundle_binary("/usr/lib/vst3/ZamComp.vst3").value(),
              "/usr/lib/vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so");
}

}  // namespace
}  // namespace tarvel::vst3host
