/*
 * Runs the insert actions on a slot and a scripted player, with scripted dialogs and editors that
 * open no window. The fixture's apply() goes through apply_insert_action, so a test can check both
 * the returned status and what was stored in the slot. Tests that need an insert call install()
 * first, which puts the gain fixture plug-in into the slot; the others start with it empty. The
 * last test uses no slot and checks which arguments the zenity dialogs pass to a script found
 * through PATH.
 */
#include "tarvel/inserts/actions/insert_actions.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "test-support/player/scripted_session.hpp"
#include "test-support/vst3-fixtures/fixture_test.hpp"
#include "test-support/vst3-fixtures/temp_tree.hpp"

namespace tarvel::shell {
namespace {

using player::InsertStatus;

struct ScriptedDialogs final : player_kit::FileDialogs {
    // A success that holds no path, which is how a dismissed dialog answers; a test replaces it
    // with a path or an error.
    player_kit::DialogAnswer answer = std::optional<std::string>{};
    std::vector<player_kit::DialogRequest> asked;
    player_kit::DialogAnswer pick_file(const player_kit::DialogRequest& request) override {
        asked.push_back(request);
        return answer;
    }
    player_kit::DialogAnswer save_file(const player_kit::DialogRequest&) override { return answer; }
};

// Editors that open in a window, counting how often they were asked.
struct CountingEditor final : player::InsertEditor {
    bool is_open() override { return true; }
    void close() override {}
};
struct CountingEditors final : player::InsertEditorHost {
    std::vector<float> scales;
    // No embedded editor is offered, so an opening that succeeds has to come from open_native,
    // where the scale is recorded.
    std::unique_ptr<player::InsertEditor> open_embedded(const vst3host::HostedInsert&, float) override {
        return nullptr;
    }
    std::unique_ptr<player::InsertEditor> open_native(const vst3host::HostedInsert&, std::string_view,
                                                      float scale) override {
        scales.push_back(scale);
        return std::make_unique<CountingEditor>();
    }
};

class InsertActionsTest : public vst3fixture::FixturePlugInTest {
protected:
    void SetUp() override {
        use("fixture_gain");
        auto editors_ = std::make_unique<CountingEditors>();
        // The raw pointer is taken before ownership moves into the slot, so the tests can still
        // read the recorded scales.
        editors = editors_.get();
        slot.emplace(std::make_shared<vst3host::ModuleRegistry>(), "Tarvel", std::move(editors_));
    }
    // The scale 2.5 is what the editor test expects to find again in scales; the context's output
    // stays null.
    InsertStatus apply(PlayerAction action) { return apply_insert_action({2.5f, dialogs}, *slot, made.player, action); }
    // The assertion returns from this helper only, so a failed install is reported but the calling
    // test goes on.
    void install() { ASSERT_EQ(player::install_insert(*slot, loaded.descriptor, nullptr), InsertStatus::done); }
    test_support::ScriptedPlayer made = test_support::new_scripted_player(standalone_mode);
    ScriptedDialogs dialogs;
    CountingEditors* editors = nullptr;
    std::optional<player::InsertSlot> slot;
};

// The cases share one slot and run in order, so they also check that an earlier key is replaced:
// the last one expects an empty key right after vstIncompatible.
TEST_F(InsertActionsTest, CommandsWithoutAnInsert) {
    struct Case {
        const char* name;
        std::uint8_t command;
        InsertStatus status;
        std::string_view key;
    };
    const Case cases[] = {
        {"bypass changes nothing", 3, InsertStatus::done, ""},
        {"remove", 4, InsertStatus::done, ""},
        // The drums have no companion: a lookup answers "vstIncompatible".
        {"open asks for a lookup", 0, InsertStatus::incompatible, "vstIncompatible"},
        {"the return byte takes the lookup path", 5, InsertStatus::incompatible, "vstIncompatible"},
        {"a cancelled file dialog", 1, InsertStatus::done, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply(action::InsertCommand{c.command}), c.status) << c.name;
        EXPECT_EQ(slot->status_key, c.key) << c.name;
        EXPECT_FALSE(slot->flags.bypass->load()) << c.name;
    }
}

TEST_F(InsertActionsTest, OpenBypassAndRemoveWithAnInsert) {
    install();
    EXPECT_EQ(apply(action::InsertCommand{0}), InsertStatus::done);
    // A single entry shows that one editor was opened, with the context's scale and not the
    // default of 1.
    EXPECT_EQ(editors->scales, std::vector<float>{2.5f});
    EXPECT_EQ(apply(action::InsertCommand{3}), InsertStatus::done);
    // The slot's flag (which fades and gates), not the instance's own bypass.
    EXPECT_TRUE(slot->flags.bypass->load());
    EXPECT_FALSE(slot->insert->bypass->load());
    EXPECT_EQ(apply(action::InsertCommand{3}), InsertStatus::done);
    EXPECT_FALSE(slot->flags.bypass->load());
    EXPECT_EQ(apply(action::InsertCommand{4}), InsertStatus::done);
    EXPECT_FALSE(slot->insert);
}

TEST_F(InsertActionsTest, TheBundleDialogsFilterAndStartWhereTheLastOneEnded) {
    dialogs.answer = std::optional<std::string>{"/plugins/mine/Thing.vst3"};
    // The lookup fails, but the parent of the chosen path, /plugins/mine, is stored before it
    // starts, and the second dialog must begin there.
    EXPECT_EQ(apply(action::InsertCommand{1}), InsertStatus::incompatible);  // the drums: no companion
    dialogs.answer = std::optional<std::string>{};
    EXPECT_EQ(apply(action::InsertCommand{2}), InsertStatus::done);
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_FALSE(dialogs.asked[0].choose_folder);
    EXPECT_TRUE(dialogs.asked[1].choose_folder);
    EXPECT_EQ(dialogs.asked[1].filter_name, "VST3");
    EXPECT_EQ(dialogs.asked[1].extensions, std::vector<std::string>{"vst3"});
    EXPECT_EQ(dialogs.asked[1].start_folder, "/plugins/mine");

    // Unlike the empty answer above, an error sets a status key and keeps its text as the detail.
    dialogs.answer = std::unexpected(std::string("file dialogs need a display"));
    EXPECT_EQ(apply(action::InsertCommand{1}), InsertStatus::error);
    EXPECT_EQ(slot->status_key, "vstError");
    EXPECT_EQ(slot->status_detail, "file dialogs need a display");
}

TEST_F(InsertActionsTest, SaveAndExportCarryTheInsert) {
    install();
    EXPECT_EQ(apply(action::Save{}), InsertStatus::done);
    EXPECT_TRUE(made.player.file_job.has_value());
    // Each job is dropped before the next action, so the steps do not overlap in the player.
    made.player.file_job.reset();
    EXPECT_EQ(apply(action::ExportWav{}), InsertStatus::done);
    EXPECT_TRUE(static_cast<bool>(made.player.file_services.insert_factory));
    made.player.file_job.reset();
    slot->flags.bypass->store(true);  // a bypassed insert is not rendered into the export
    EXPECT_EQ(apply(action::ExportWav{}), InsertStatus::done);
    // The previous export set this factory, so finding it empty also shows that each export clears
    // the old one.
    EXPECT_FALSE(static_cast<bool>(made.player.file_services.insert_factory));
    made.player.file_job.reset();
    EXPECT_EQ(apply(action::Undo{}), InsertStatus::done);
}

TEST(ZenityBundleDialog, AFolderDialogAsksZenityForADirectory) {
    vst3fixture::TempTree tree;
    const auto log = tree / "arguments";
    // The script writes one argument per line to the log and exits with 1, the code zenity gives
    // when its dialog is cancelled.
    const auto script = tree.file(
        "bin/zenity", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + log.string() + "\"\nexit 1\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The script's folder goes in front, so it is found before an installed zenity, while the rest
    // of PATH stays reachable.
    setenv("PATH", ((tree / "bin").string() + ":" + old_path).c_str(), 1);
    // The final 0 keeps a DISPLAY that is already set; there must be one for exit code 1 to count
    // as a dismissal.
    setenv("DISPLAY", ":99", 0);
    auto dialogs = player_kit::make_zenity_dialogs();
    player_kit::DialogRequest request;
    player_kit::file_dialog_add_filter(request, "VST3", {"vst3"});
    request.choose_folder = true;
    request.start_folder = "/opt/plugins";
    const auto answer = dialogs->pick_file(request);
    // PATH is put back before the first assertion that could leave the test early.
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());  // exit 1 with a display: dismissed
    std::ifstream in(log);
    std::vector<std::string> arguments;
    for (std::string line; std::getline(in, line);) arguments.push_back(line);
    EXPECT_NE(std::ranges::find(arguments, "--directory"), arguments.end());
    // The start folder was given without a slash at the end; the argument must carry one, so that
    // it reads as a folder and not as a file name.
    EXPECT_NE(std::ranges::find(arguments, "--filename=/opt/plugins/"), arguments.end());
    EXPECT_NE(std::ranges::find(arguments, "--file-filter=VST3 | *.vst3"), arguments.end());
}

}  // namespace
}  // namespace tarvel::shell
