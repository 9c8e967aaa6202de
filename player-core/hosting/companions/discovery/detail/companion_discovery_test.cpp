/*
 * Tests the discovery in layers: the choice rule on hand-made descriptors, then candidate order
 * and scan outcomes on fixture bundles in a temporary tree, and finally the threaded start,
 * delivery and drop. The search fixture supplies a program path and two scan roots, and each test
 * copies in the bundles it needs before searching. The threaded tests depend on real time, so
 * their limits are tied to the probe time-out.
 */
#include "player-core/hosting/companions/discovery/companion_discovery.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "test-support/vst3-fixtures/temp_tree.hpp"

namespace tarvel::player {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const CompanionProduct& fennor() { return companion_product(CompanionKind::Fennor); }
const CompanionProduct& nemvar() { return companion_product(CompanionKind::Nemvar); }

// The vendor is lower case with spaces around it, so every row that expects a choice also relies
// on the trimmed, case-ignoring vendor comparison.
vst3host::PluginDescriptor described(std::string name, std::string subcategories,
                                     std::optional<std::string> product = std::nullopt) {
    return {.uid = "0123456789abcdef0123456789abcdef",
            .name = std::move(name),
            .vendor = " morvek software ",
            .category = "Audio Module Class",
            .sub_categories = std::move(subcategories),
            .morvek_product_id = std::move(product)};
}

TEST(CompanionChoice, TheMakersProductOfTheRightClass) {
    // The two identities differ from the descriptor in one respect each: the first in vendor case,
    // which is ignored, the second also in uid case, which is not.
    const InsertIdentity same{"0123456789abcdef0123456789abcdef", "MORVEK SOFTWARE"};
    const InsertIdentity upper_uid{"0123456789ABCDEF0123456789ABCDEF", "Morvek Software"};
    struct Case {
        const char* name;
        const CompanionProduct& product;
        vst3host::PluginDescriptor descriptor;
        std::optional<InsertIdentity> identity;
        bool explicit_bundle;
        bool chosen;
    };
    const Case cases[] = {
        {"effect of the product", fennor(), described("Fennor ", "Fx"), std::nullopt, false, true},
        {"with its slug", fennor(), described("Fennor", "Fx", "fennor"), std::nullopt, false, true},
        {"a product id that is not the slug", fennor(), described("Fennor", "Fx", "Fennor"), std::nullopt, false,
         false},
        {"an instrument for an effect product", fennor(), described("Fennor", "Instrument|Synth"), std::nullopt, false,
         false},
        {"an effect for the keys product", nemvar(), described("Nemvar", "Fx"), std::nullopt, false, false},
        {"the keys instrument", nemvar(), described("Nemvar", "Instrument"), std::nullopt, false, true},
        {"another name", fennor(), described("Gralvo", "Fx"), std::nullopt, false, false},
        {"another name, explicit bundle", fennor(), described("Other", "Fx"), std::nullopt, true, true},
        {"identity found again", fennor(), described("Fennor", "Fx"), same, false, true},
        {"uids compare byte for byte", fennor(), described("Fennor", "Fx"), upper_uid, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(companion_class_chosen(c.product, c.descriptor, c.identity, c.explicit_bundle), c.chosen) << c.name;
    }
}

// A fixture bundle copied under another name, module file renamed to match.
fs::path copy_bundle(const std::string& fixture, const fs::path& target, std::string_view product_id = {}) {
    // Only the parent is created: the recursive copy makes the target directory itself and fills
    // it with the bundle's contents.
    fs::create_directories(target.parent_path());
    fs::copy(vst3fixture::fixture_bundle(fixture), target, fs::copy_options::recursive);
    const fs::path modules = target / "Contents" / "x86_64-linux";
    // The module is named after the bundle's stem, so a copy called Fennor.vst3 holds Fennor.so
    // whatever the fixture was called.
    fs::rename(modules / (fixture + ".so"), modules / (target.stem().string() + ".so"));
    if (!product_id.empty()) {
        // An output stream creates no directories, so this needs Contents/Resources to have come
        // along with the copied fixture.
        std::ofstream(target / "Contents" / "Resources" / "build.json")
            << R"({"schema":"morvek.vst3-bundle.v1","product":")" << product_id << R"(","build":7})";
    }
    return target;
}

class CompanionSearchTest : public ::testing::Test {
protected:
    CompanionSearchTest() {
        fs::create_directories(tree / "bin");
        // The program path is a link to the probe child. Its parent is taken from the path text,
        // not from the link's target, so the plugins folder is looked for inside the tree.
        fs::create_symlink(TARVEL_VST3_PROBE_CHILD, tree / "bin" / "tarvel");
        // Neither root exists yet; a missing root merely contributes no candidates.
        search = {tree / "bin" / "tarvel", {tree / "root-a", tree / "root-b"}, 5s};
    }
    CompanionLookup scan(const CompanionProduct& product, const std::optional<fs::path>& path = std::nullopt) {
        // The flag stays false, so this runs the whole scan synchronously on the test's thread.
        const std::atomic<bool> stop{false};
        return scan_companion_bundles(product, path, std::nullopt, search, stop);
    }
    vst3fixture::TempTree tree;
    CompanionSearch search;
};

TEST_F(CompanionSearchTest, CandidatesBesideTheProgramThenUnderTheRootsOnce) {
    copy_bundle("fixture_fennor", tree / "bin" / "plugins" / "Fennor.vst3");
    copy_bundle("fixture_fennor", tree / "root-a" / "Morvek" / "Fennor.vst3");
    copy_bundle("fixture_fennor", tree / "root-b" / "Morvek Software" / "Fennor.vst3");
    // This root reaches the bundle beside the program a second time, so four hits must shrink to
    // three candidates, with the repeated one keeping its first place.
    search.scan_roots.push_back(tree / "bin" / "plugins");  // the program's folder as a third root
    const auto candidates = companion_candidates(fennor(), std::nullopt, search);
    EXPECT_EQ(candidates, (std::vector<fs::path>{tree / "bin" / "plugins" / "Fennor.vst3",
                                                 tree / "root-a" / "Morvek" / "Fennor.vst3",
                                                 tree / "root-b" / "Morvek Software" / "Fennor.vst3"}));
    // All three bundles would qualify, so the path of the result shows that the earliest candidate
    // wins.
    const auto found = scan(fennor());
    ASSERT_TRUE(std::holds_alternative<vst3host::PluginDescriptor>(found));
    EXPECT_EQ(std::get<vst3host::PluginDescriptor>(found).bundle_path, tree / "bin" / "plugins" / "Fennor.vst3");
}

TEST_F(CompanionSearchTest, NotFoundReasons) {
    // No bundle has been copied yet, so the candidate list is empty and nothing is probed.
    EXPECT_EQ(std::get<CompanionNotFound>(scan(fennor())), CompanionNotFound::no_candidate);
    // The maker's bundle with the wrong product id, and a bundle that is not the product.
    copy_bundle("fixture_fennor", tree / "root-a" / "Fennor.vst3", "Fennor");
    copy_bundle("fixture_gain", tree / "root-b" / "Fennor.vst3");
    // Both files now exist under the product's file name, which moves the reason from no_candidate
    // to no_match: a file name gets a bundle probed, but only its descriptor gets it chosen.
    EXPECT_EQ(std::get<CompanionNotFound>(scan(fennor())), CompanionNotFound::no_match);

    const fs::path dll = copy_bundle("fixture_gain", tree / "other" / "Gain.dll");
    EXPECT_EQ(std::get<CompanionNotFound>(scan(fennor(), dll)), CompanionNotFound::no_match);
    const fs::path upper = copy_bundle("fixture_gain", tree / "other" / "Gain.VST3");
    // The gain effect is not the product, but an explicit bundle may be any effect or instrument,
    // and the upper-case extension passes the filter.
    EXPECT_TRUE(std::holds_alternative<vst3host::PluginDescriptor>(scan(fennor(), upper)));

    // The bundles under the roots are still there, so this also shows that the missing program is
    // reported ahead of any candidate.
    search.executable.reset();
    EXPECT_EQ(std::get<CompanionNotFound>(scan(fennor())), CompanionNotFound::no_executable);
}

TEST_F(CompanionSearchTest, StartingRefusesBeforeAnyThread) {
    // The name is an accepted one, which leaves the vendor as the sole ground for refusal.
    InsertState stranger;
    stranger.uid = "0123456789abcdef0123456789abcdef";
    stranger.name = "Fennor";
    stranger.vendor = "Someone";
    struct Case {
        const char* name;
        PartRole part;
        std::optional<InsertState> saved;
        DiscoveryRefusal refusal;
    };
    const Case cases[] = {
        {"drums have no companion", PartRole::Drums, std::nullopt, DiscoveryRefusal::no_companion},
        {"a saved insert of another maker", PartRole::Guitar, stranger, DiscoveryRefusal::not_maker},
    };
    for (const Case& c : cases) {
        auto started = start_companion_discovery(c.part, "Tarvel", std::nullopt, c.saved, {}, search);
        ASSERT_FALSE(started.has_value()) << c.name;
        EXPECT_EQ(started.error(), c.refusal) << c.name;
    }
}

TEST_F(CompanionSearchTest, ADiscoveryDeliversOnceAndWakesTheUi) {
    copy_bundle("fixture_nemvar", tree / "root-b" / "Nemvar.vst3");
    sync::RepaintNotifier repaint;
    // The counter is atomic because the wake is raised from the worker thread while the test reads
    // it here.
    std::atomic<int> wakes{0};
    // Installed before the start, since the worker may finish at any moment after it.
    repaint.install([&] { wakes.fetch_add(1); });
    auto started = start_companion_discovery(PartRole::Keys, "Tarvel", std::nullopt, std::nullopt, repaint, search);
    ASSERT_TRUE(started.has_value());
    std::optional<CompanionLookup> result;
    // Ten seconds outlast the single candidate's 5 s probe time-out, so even a slow probe delivers
    // something before polling gives up.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!result && std::chrono::steady_clock::now() < deadline) {
        result = (*started)->take_result();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(result && std::holds_alternative<vst3host::PluginDescriptor>(*result));
    EXPECT_EQ(std::get<vst3host::PluginDescriptor>(*result).name, "Nemvar");
    EXPECT_EQ(wakes.load(), 1);
    // Taking the result emptied the slot, so a second call has nothing to give.
    EXPECT_FALSE((*started)->take_result());
}

TEST_F(CompanionSearchTest, DroppingARunningDiscoveryStopsAndJoinsIt) {
    // Two bundles whose module hangs: each probe runs into its time-out.
    search.probe_timeout = 1s;
    copy_bundle("fixture_entry_hangs", tree / "root-a" / "Fennor.vst3");
    copy_bundle("fixture_entry_hangs", tree / "root-b" / "Fennor.vst3");
    auto started = start_companion_discovery(PartRole::Guitar, "Tarvel", std::nullopt, std::nullopt, {}, search);
    ASSERT_TRUE(started.has_value());
    // Gives the worker time to get into the first probe, so that the drop meets a running search.
    std::this_thread::sleep_for(50ms);
    // Timing starts at the drop. With about 50 ms of the first 1 s probe gone, one probe leaves
    // roughly 0.95 s to wait and two would leave about 1.95 s, on either side of the 1.8 s limit.
    const auto before = std::chrono::steady_clock::now();
    started->reset();  // the first probe ends within its time-out; the second never starts
    // Both probes would take two time-outs; the margin is for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1800ms);
}

}  // namespace
}  // namespace tarvel::player
