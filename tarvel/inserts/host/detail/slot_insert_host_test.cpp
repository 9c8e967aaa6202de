/*
 * Runs one insert slot through restore, bypass, removal and a refused lookup, using a real fixture
 * plug-in and a scripted player. Each host call gets a null output, so the steps must work with no
 * audio engine attached. The steps build on each other: the last command counts as a lookup only
 * because the insert was removed before it.
 */
#include "tarvel/inserts/host/slot_insert_host.hpp"

#include <gtest/gtest.h>

#include "test-support/player/scripted_session.hpp"
#include "test-support/vst3-fixtures/fixture_test.hpp"

namespace tarvel::shell {
namespace {

// Stands in for the file dialogs and answers at once with no path, so the test never waits for a
// user.
struct NoDialogs final : player_kit::FileDialogs {
    player_kit::DialogAnswer pick_file(const player_kit::DialogRequest&) override {
        return std::optional<std::string>{};
    }
    player_kit::DialogAnswer save_file(const player_kit::DialogRequest&) override {
        return std::optional<std::string>{};
    }
};

class SlotInsertHostTest : public vst3fixture::FixturePlugInTest {
protected:
    void SetUp() override {
        use("fixture_gain");
        auto slot = std::make_unique<player::InsertSlot>(std::make_shared<vst3host::ModuleRegistry>(), "Tarvel");
        host.emplace(std::move(slot), made.player, std::make_shared<NoDialogs>());
    }
    // Declared before the host so that it is destroyed after it, because the host keeps a pointer
    // to this player.
    test_support::ScriptedPlayer made = test_support::new_scripted_player(standalone_mode);
    std::optional<SlotInsertHost> host;
};

TEST_F(SlotInsertHostTest, HandoversActionsAndTheNotice) {
    // A saved state of the loaded plug-in restores it; the drums' lookup path is not needed.
    ASSERT_EQ(player::install_insert(host->slot(), loaded.descriptor, nullptr), player::InsertStatus::done);
    // The result is wrapped twice, so both layers are checked before the double dereference below.
    auto saved = player::capture_insert_state(host->slot());
    ASSERT_TRUE(saved && *saved);
    host->take_handover(RestoreInsert{**saved}, nullptr);
    EXPECT_TRUE(host->slot().insert);
    EXPECT_EQ(host->status(nullptr, 0).status_key, "");

    // Command 3 switches the bypass on, which shows in the slot's flag directly.
    host->apply(action::InsertCommand{3}, nullptr);
    EXPECT_TRUE(host->slot().flags.bypass->load());

    host->take_handover(RemoveInsert{}, nullptr);
    EXPECT_FALSE(host->slot().insert);
    host->apply(action::InsertCommand{0}, nullptr);  // no insert: a lookup, refused for the drums
    const InsertNotice notice = host->status(nullptr, 0);
    EXPECT_EQ(notice.status_key, "vstIncompatible");
    EXPECT_FALSE(notice.lookup_running);
}

}  // namespace
}  // namespace tarvel::shell
