/*
 * Runs the slot with the real editor host and companion discovery against fixture plug-ins. The
 * editor tests install a fixture directly, while the lookup test builds a folder tree with a
 * bundle and polls until the slot has installed it. The slot is destroyed before the base fixture
 * cleans up.
 */
#include "player-core/hosting/slot/plugin_editor_host.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test-support/vst3-fixtures/fixture_test.hpp"
#include "test-support/vst3-fixtures/temp_tree.hpp"

namespace tarvel::player {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PluginEditorHostTest : public vst3fixture::FixturePlugInTest {
protected:
    InsertSlot& slot_for(const std::string& fixture, CompanionSearch search = {}) {
        use(fixture);
        slot.emplace(std::make_shared<vst3host::ModuleRegistry>(), "Tarvel", plugin_editor_host(repaint),
                     maker_companion_discovery(repaint, std::move(search)));
        return *slot;
    }
    void TearDown() override {
        slot.reset();
        FixturePlugInTest::TearDown();
    }
    sync::RepaintNotifier repaint;
    std::optional<InsertSlot> slot;
};

TEST_F(PluginEditorHostTest, TheEmbeddedEditorOpensFirstAndEndsWithTheSlot) {
    InsertSlot& s = slot_for("fixture_editor");
    ASSERT_EQ(install_insert(s, loaded.descriptor, nullptr), InsertStatus::done);
    ASSERT_EQ(open_insert_editor(s, 2.0f), InsertStatus::done);
    ASSERT_TRUE(s.embedded_editor);
    EXPECT_FALSE(s.native_editor);
    vst3host::FrameSurface* surface = s.embedded_editor->surface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->requested_view_size(), (vst3host::ViewSize{360, 260}));  // 400 x 300 at scale 2
    // Polling drops editors that are no longer open, so this shows that an embedded one counts as
    // open and stays.
    EXPECT_EQ(poll_insert(s, nullptr, 2.0f), InsertStatus::done);
    EXPECT_TRUE(s.embedded_editor);
    close_insert_editor(s);
    EXPECT_FALSE(s.embedded_editor);
    // Closing has to release the plug-in's view as well as the slot's pointer to the editor.
    EXPECT_EQ(control->live_views.load(), 0);
}

TEST_F(PluginEditorHostTest, WithoutAnyEditorTheSlotAnswersTheWindowCode) {
    InsertSlot& s = slot_for("fixture_editor");
    // Without a view neither the embedded nor the native form can open, so the slot has tried both
    // before it answers window.
    control->editor.null_view = true;
    ASSERT_EQ(install_insert(s, loaded.descriptor, nullptr), InsertStatus::done);
    EXPECT_EQ(open_insert_editor(s, 1.0f), InsertStatus::window);
}

TEST_F(PluginEditorHostTest, ALookupFindsTheCompanionAndTheSlotInstallsIt) {
    vst3fixture::TempTree tree;
    fs::create_directories(tree / "bin");
    fs::create_symlink(TARVEL_VST3_PROBE_CHILD, tree / "bin" / "tarvel");
    const fs::path bundle = tree / "root" / "Morvek Software" / "Fennor.vst3";
    fs::create_directories(bundle.parent_path());
    fs::copy(vst3fixture::fixture_bundle("fixture_fennor"), bundle, fs::copy_options::recursive);
    // On Linux a VST3 bundle's binary carries the bundle's own name, so after the copy to
    // Fennor.vst3 the library inside has to be renamed too.
    fs::rename(bundle / "Contents/x86_64-linux/fixture_fennor.so", bundle / "Contents/x86_64-linux/Fennor.so");
    InsertSlot& s = slot_for("fixture_gain", {tree / "bin" / "tarvel", {tree / "root"}, 5s});

    // The drums lookup is refused at once, so no job is left behind and the guitar lookup can
    // start right after it.
    EXPECT_EQ(start_companion_lookup(s, PartRole::Drums, {}, false), InsertStatus::incompatible);
    ASSERT_EQ(start_companion_lookup(s, PartRole::Guitar, {}, false), InsertStatus::done);
    EXPECT_FALSE(capture_insert_state(s).has_value());  // a discovery is running
    // One deadline of 10 seconds covers both waiting loops, so the second gets whatever time the
    // first has left.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The poll that receives the result also installs the plug-in and drops the job, which ends
    // the loop.
    while (s.load_job && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(poll_insert(s, nullptr, 1.0f), InsertStatus::done);
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(s.insert);
    EXPECT_EQ(s.insert->descriptor.name, "Fennor");
    EXPECT_EQ(s.insert->descriptor.morvek_product_id, "fennor");

    // Nothing under the roots for the bass part: "vstMissing" once the job ends.
    ASSERT_EQ(start_companion_lookup(s, PartRole::Bass, {}, false), InsertStatus::done);
    // Holds the answer of the latest poll. The one that ends the job is the last to run, so its
    // status is what remains after the loop.
    InsertStatus status = InsertStatus::done;
    while (s.load_job && std::chrono::steady_clock::now() < deadline) {
        status = poll_insert(s, nullptr, 1.0f);
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(status, InsertStatus::missing);
}

}  // namespace
}  // namespace tarvel::player
