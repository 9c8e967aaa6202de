/*
 * Runs player actions against a scripted session, a recording toolkit and scripted dialogs, then
 * checks the player's state, the submitted settings and the files on disk. The fixture's reset
 * builds a new set of these for each table row that needs one. An edit takes effect in two steps,
 * first the action and then worker_answers, which supplies the reply and polls. File jobs are
 * real, so a test must poll until player.file_job is empty before it looks at their results.
 */
#include "tarvel/player/player_actions.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "test-support/player/scripted_session.hpp"

namespace tarvel::shell {
namespace {

namespace fs = std::filesystem;
using test_support::ScriptedSession;

// Records what the player asks of the toolkit. Installing a theme does not change `dark`, so the
// mode reported to the player stays what the test set.
class FakeToolkit final : public PlayerToolkit {
public:
    bool held = false;
    bool dark = true;
    std::vector<bool> themes;  // every palette installed
    std::optional<std::uint8_t> language;
    bool pointer_held() const override { return held; }
    bool dark_mode() const override { return dark; }
    void apply_player_theme(bool d) override { themes.push_back(d); }
    void set_language(std::uint8_t l) override { language = l; }
};

// Every file dialog gives the scripted path (an open picks `picked` where a test sets it); the
// question about unsaved edits gives `unsaved` (discard unless a test says otherwise) and is
// remembered. The dialogs run on the job's thread: set everything before the job starts and read
// `asked` only once it has ended.
class ScriptedDialogs final : public player_kit::FileDialogs {
public:
    explicit ScriptedDialogs(player_kit::DialogAnswer answer) : answer_(std::move(answer)) {}
    // An unset `picked` falls back to the common answer, while a set one may itself stand for a
    // dismissed dialog.
    player_kit::DialogAnswer pick_file(const player_kit::DialogRequest&) override { return picked.value_or(answer_); }
    player_kit::DialogAnswer save_file(const player_kit::DialogRequest&) override { return answer_; }
    player_kit::UnsavedAnswer ask_unsaved(const player_kit::UnsavedQuestion& question) override {
        asked.push_back(question);
        return unsaved;
    }
    player_kit::DialogAnswer answer_;
    player_kit::UnsavedAnswer unsaved = player_kit::UnsavedChoice::discard;
    std::optional<player_kit::DialogAnswer> picked;
    // Filled without a lock. poll_file_job calls the job's join before it clears player.file_job,
    // so an empty file_job is the sign that this may be read.
    std::vector<player_kit::UnsavedQuestion> asked;
};

// An insert host's report with the status key "vstReady".
InsertNotice notice(std::optional<std::string> relink, bool lookup_running) {
    InsertNotice n;
    n.relink = std::move(relink);
    n.status_key = "vstReady";
    n.lookup_running = lookup_running;
    return n;
}

// The session pointer belongs with the player it was made with: reset replaces both, so a copy of
// the pointer must not be kept across a reset.
struct ActionFixture : ::testing::Test {
    ScriptedSession* session = nullptr;
    Player player;
    FakeToolkit toolkit;
    // The process id and the test's name keep tests that run side by side out of each other's
    // files.
    fs::path dir = fs::temp_directory_path() / ("tarvel-actions-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());

    void SetUp() override { reset(player_kit::DialogAnswer(std::nullopt)); }
    void TearDown() override { fs::remove_all(dir); }

    // Shared with the player's file services, so a test can change the answers on this object
    // after reset; putting another object here would not reach the player.
    std::shared_ptr<ScriptedDialogs> dialogs;

    void reset(player_kit::DialogAnswer answer, std::uint8_t mode = standalone_mode) {
        fs::create_directories(dir);
        dialogs = std::make_shared<ScriptedDialogs>(std::move(answer));
        test_support::ScriptedPlayer made =
            test_support::new_scripted_player(mode, FileJobServices{.dialogs = dialogs, .insert_factory = {}});
        player = std::move(made.player);
        session = made.session;
        // A new toolkit also forgets the themes and language recorded by the row before.
        toolkit = FakeToolkit();
    }
    void apply(const PlayerAction& action) { apply_player_action(player, toolkit, action); }
    // Answers the edit in flight and runs the frame's upkeep.
    void worker_answers(test_support::ScriptedAnswer kind) {
        session->answer(kind);
        poll_player_workers(player);
    }
    // Polls until the file job has replied.
    void finish_file_job() {
        // Polling is what empties the slot, so waiting alone would never end. When a step was held
        // for the unsaved question, the poll that collects the answer may put the next job, such
        // as an open, into the same slot; the loop then goes on until that one has replied as
        // well.
        while (player.file_job) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            poll_player_workers(player);
        }
    }
};

// Spells out each number, so reordering the actions or inserting one in the middle shows up here
// as a changed tag.
TEST(PlayerAction, TagsAreTheNumbersThePanelsAndMenusWrite) {
    struct Case {
        PlayerAction action;
        std::uint8_t tag;
    };
    // clang-format off
    const Case cases[] = {
        {action::LiveEdit{}, 0},      {action::ChooseStyle{}, 1},   {action::NewPerformance{}, 2},
        {action::Undo{}, 3},          {action::Redo{}, 4},          {action::ShowGuide{}, 5},
        {action::EndLiveEdit{}, 6},   {action::Audition{}, 7},      {action::Locate{}, 8},
        {action::SelectRegion{}, 9},  {action::ApplyChartText{}, 10}, {action::NewTake{}, 11},
        {action::SetLevel{}, 12},     {action::TogglePlay{}, 13},   {action::Stop{}, 14},
        {action::ResetSettings{}, 15}, {action::SelectTake{}, 16},  {action::CopyTake{}, 17},
        {action::SetLanguage{}, 18},  {action::ToggleTheme{}, 19},  {action::Open{}, 20},
        {action::Save{}, 21},         {action::ExportWav{}, 22},    {action::ExportMidi{}, 23},
        {action::RestartAudio{}, 24}, {action::InsertRoute{}, 25},  {action::InsertCommand{}, 26},
        {action::ToggleFollowHost{}, 27},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(player_action_tag(c.action), c.tag);
    // No action is 28, one past the last tag of 27, so an action added at the end moves this value
    // too.
    EXPECT_EQ(player_action_tag(std::nullopt), 28);
    // FileAction shares its numbers with the actions: open is 20 and export_midi is 23. The two
    // ends of the range are checked, with save and export_wav between them.
    EXPECT_EQ(static_cast<std::uint8_t>(player_kit::FileAction::open), player_action_tag(action::Open{}));
    EXPECT_EQ(static_cast<std::uint8_t>(player_kit::FileAction::export_midi), player_action_tag(action::ExportMidi{}));
}

TEST_F(ActionFixture, StatusTextPrecedence) {
    struct Case {
        const char* name;
        std::optional<InsertNotice> notice;
        std::optional<std::string_view> key;
        bool busy, device_failed, playing;
        std::string_view text;
    };
    // This notice carries a relink text as well, so the first row proves that a running lookup
    // wins over it.
    const InsertNotice looking = notice("x", true);
    const InsertNotice relink = notice("x", false);
    const InsertNotice plain = notice(std::nullopt, false);
    // Each row also switches on states of lower rank, so a wrong order gives a wrong text. The
    // busy row, for instance, has a failed device and is playing, yet must read "thinking".
    const Case cases[] = {
        {"a running lookup hides every other key", looking, "failed", true, true, true, "vstFind"},
        {"a relink text comes next", relink, "failed", false, false, false, "vstRelink"},
        {"else the notice's own key", plain, "failed", false, false, false, "vstReady"},
        {"the explicit key over derived states", std::nullopt, "saved", true, true, true, "saved"},
        {"busy thinks", std::nullopt, std::nullopt, true, true, true, "thinking"},
        {"a failed device", std::nullopt, std::nullopt, false, true, true, "device"},
        {"playing is live", std::nullopt, std::nullopt, false, false, true, "live"},
        {"else idle", std::nullopt, std::nullopt, false, false, false, "idle"},
    };
    for (const Case& c : cases) {
        reset(std::nullopt);
        player.insert_notice = c.notice;
        player.status_key = c.key;
        player.device_failed = c.device_failed;
        player.output_level->set_playing(c.playing);
        if (c.busy) {
            // A tempo other than the default 106 makes this a real edit, which leaves the session
            // busy because nothing answers it.
            player.working.settings.bpm = 99;
            publish_settings(player);
            // Written again so that the row's key holds whatever publishing did to the status.
            player.status_key = c.key;
        }
        EXPECT_EQ(player_status_text(player), c.text) << c.name;
    }
}

TEST_F(ActionFixture, TogglePlay) {
    struct Case {
        const char* name;
        bool playing, pending_start, device_failed, chart_edited;
        bool playing_after, pending_after, posted;
        std::optional<std::string_view> status;
    };
    // The rows follow the order of the checks in toggle_play: playing first, then the failed
    // device, the pending start and the chart text. The fifth row has both a pending start and a
    // failed device, and it must cancel quietly instead of reporting the device.
    const Case cases[] = {
        {"plays at once when the chart is committed", false, false, false, false, true, false, false, {}},
        {"stops while playing", true, false, false, false, false, false, false, {}},
        {"a failed device refuses to start", false, false, true, false, false, false, false, "device"},
        {"a second press cancels the pending start", false, true, false, false, false, false, false, {}},
        {"a pending start is cancelled even on a failed device", false, true, true, false, false, false, false, {}},
        {"an edited chart is committed and starts when prepared", false, false, false, true, false, true, true, {}},
    };
    for (const Case& c : cases) {
        // The plug-in mode is needed for the last check: in the standalone, toggle_play leaves
        // document.follow alone.
        reset(std::nullopt, plugin_mode);
        player.output_level->set_playing(c.playing);
        player.play_after_edit = c.pending_start;
        player.device_failed = c.device_failed;
        player.document.follow = true;
        // Trims to "C | G", which is not the chart in the settings, so the press has to publish it
        // first.
        if (c.chart_edited) player.working.chart_text = "  C | G  ";
        // Counted before the press, so that only what the press itself submits is noticed.
        const std::size_t posts = session->posted.size();
        apply(action::TogglePlay{});
        EXPECT_EQ(player.output_level->playing(), c.playing_after) << c.name;
        EXPECT_EQ(player.play_after_edit, c.pending_after) << c.name;
        EXPECT_EQ(session->posted.size() > posts, c.posted) << c.name;
        EXPECT_EQ(player.status_key, c.status) << c.name;
        // Holds for every row, because both the stopping and the starting path clear the flag
        // before they decide anything else.
        EXPECT_EQ(player.follow_host->load(), 0) << c.name;
        EXPECT_FALSE(player.document.follow) << c.name << ": the plug-in writes the follow flag too";
    }
}

// The press only leaves play_after_edit set; the worker's answer decides the rest. A prepared
// chart starts the output, and a refused one leaves it silent with the status "invalid".
TEST_F(ActionFixture, AnEditedChartPlaysOnlyWhenTheWorkerAcceptsIt) {
    for (const test_support::ScriptedAnswer outcome :
         {test_support::ScriptedAnswer::prepared, test_support::ScriptedAnswer::failed}) {
        reset(std::nullopt);
        player.working.chart_text = "  C | G  ";
        apply(action::TogglePlay{});
        EXPECT_EQ(player.working.settings.chart, "C | G") << "committed trimmed";
        EXPECT_EQ(player_status_text(player), "thinking");
        worker_answers(outcome);
        const bool prepared = outcome == test_support::ScriptedAnswer::prepared;
        EXPECT_EQ(player.output_level->playing(), prepared);
        EXPECT_EQ(player_status_text(player), prepared ? "live" : "invalid");
    }
}

// Each submission is answered before the next action, so that submitted() shows the settings of
// the action just applied.
TEST_F(ActionFixture, SettingsActions) {
    apply(action::ChooseStyle{3});
    EXPECT_EQ(session->submitted().style, std::optional(static_cast<arranger::BuiltinStyle>(3)));
    worker_answers(test_support::ScriptedAnswer::prepared);
    apply(action::ChooseStyle{54});
    EXPECT_EQ(session->submitted().style, std::nullopt) << "54 is the automatic style";
    worker_answers(test_support::ScriptedAnswer::prepared);

    // U+3000 is the ideographic space, which a trim of ASCII blanks alone would leave in front of
    // the chart.
    player.working.chart_text = "\u3000Em | C\n";
    apply(action::ApplyChartText{});
    EXPECT_EQ(session->submitted().chart, "Em | C") << "trimmed of Unicode white space";
    worker_answers(test_support::ScriptedAnswer::prepared);

    // A reset must clear more than the settings: the selected region goes, and the editor's text
    // returns to the default chart. The "Em | C" applied above makes sure there is something to
    // put back.
    player.working.region = {.selected = 1, .first_beat = 0, .end_beat = 4};
    apply(action::ResetSettings{});
    EXPECT_FALSE(player.working.region.is_selected());
    EXPECT_EQ(session->submitted(), player::new_default_settings(starting_values));
    EXPECT_EQ(player.working.chart_text, starting_values.default_chart);
}

// The pointer is read at each LiveEdit, and the three answers for 110, 111 and 112 arrive while it
// counts as held, so they fold into a single undo step.
TEST_F(ActionFixture, ALiveEditRemembersTheHeldPointerAndMergesItsSteps) {
    toolkit.held = true;
    for (std::uint16_t bpm : {110, 111, 112}) {
        player.working.settings.bpm = bpm;
        apply(action::LiveEdit{});
        EXPECT_TRUE(player.pointer_held);
        worker_answers(test_support::ScriptedAnswer::prepared);
    }
    EXPECT_EQ(player.history.undo.size(), 1u) << "one drag, one undo step";
    // The toolkit still reports the pointer as held here, so it is the action that clears the flag
    // and not a new reading.
    apply(action::EndLiveEdit{});
    EXPECT_FALSE(player.pointer_held);
}

TEST_F(ActionFixture, NewTakeOfTheChartOrOfTheRegion) {
    apply(action::NewTake{});
    EXPECT_EQ(player.working.settings.take, 1u);
    EXPECT_EQ(session->posted.back().take, 1u);
    worker_answers(test_support::ScriptedAnswer::prepared);

    // The region ends at beat 2, before its first beat 4, so it holds no beats and no take can be
    // made of it.
    apply(action::SelectRegion{{.selected = 1, .first_beat = 4, .end_beat = 2}});
    apply(action::NewTake{});
    EXPECT_EQ(player.status_key, "identical") << "a refused region take";

    // A valid region of beats 0 to 4. The new take clears the refusal's status and is stored as
    // one variation with exactly those beats, instead of applying to the whole chart.
    apply(action::SelectRegion{{.selected = 1, .first_beat = 0, .end_beat = 4}});
    apply(action::NewTake{});
    EXPECT_FALSE(player.status_key);
    ASSERT_EQ(player.working.settings.variations.size(), 1u);
    EXPECT_EQ(player.working.settings.variations[0].beats, (player::Beats{0, 4}));
}

TEST_F(ActionFixture, TakesSwitchAndCopyOnlyWhileTheWorkerIsIdle) {
    // Gives the second slot a tempo of its own, so that the switch can be seen in the working
    // settings.
    player.document.takes[1].bpm = 140;
    const std::size_t posts = session->posted.size();
    apply(action::SelectTake{0});
    EXPECT_EQ(session->posted.size(), posts) << "the slot already shown is not resubmitted";
    apply(action::SelectTake{7});
    EXPECT_EQ(player.working.take_slot, 0) << "no such slot";

    apply(action::SelectTake{1});
    EXPECT_EQ(player.working.take_slot, 1);
    EXPECT_EQ(player.working.settings.bpm, 140);
    // The switch to slot 1 has not been answered yet, so switching back must leave the slot as it
    // is. The copy below is refused for the same reason and, by leaving the status empty, shows
    // that it did nothing.
    apply(action::SelectTake{0});
    EXPECT_EQ(player.working.take_slot, 1) << "refused while an edit is in flight";
    apply(action::CopyTake{});
    EXPECT_FALSE(player.status_key) << "refused while an edit is in flight";
    worker_answers(test_support::ScriptedAnswer::prepared);
    EXPECT_TRUE(player.document.alternate);

    // The working tempo is now 77 while the document's take in slot 1 has 140. Slot 0 must receive
    // 140, because a tempo the worker has not confirmed is not part of the document.
    player.working.settings.bpm = 77;  // unconfirmed: CopyTake copies the document's take
    apply(action::CopyTake{});
    EXPECT_EQ(player.status_key, "saved");
    EXPECT_EQ(player.document.takes[0].bpm, 140);
    // The switch and the copy together leave one undo step.
    EXPECT_EQ(player.history.undo.size(), 1u);
}

// The level is not sent to the worker, so no answer is needed between the steps: the document and
// the output gain have the new value as soon as SetLevel returns.
TEST_F(ActionFixture, LevelSteps) {
    player.working.level = 0.4f;
    apply(action::SetLevel{});
    player.working.level = 0.3f;
    apply(action::SetLevel{});
    EXPECT_EQ(player.history.undo.size(), 1u) << "a level drag is one step";
    EXPECT_EQ(player.document.level, 0.3f);
    EXPECT_EQ(player.output_level->target_gain(), 0.3f);

    // A level above 1 is limited to a gain of 1.0.
    player.working.level = 1.5f;
    player.history.last_record.reset();
    apply(action::SetLevel{});
    EXPECT_EQ(player.output_level->target_gain(), 1.0f);
    // The expected 1.0 is the gain left by the step before. A fall back to the default level would
    // give 0.85 and fail here.
    player.working.level = std::numeric_limits<float>::quiet_NaN();
    apply(action::SetLevel{});
    EXPECT_EQ(player.output_level->target_gain(), 1.0f) << "a NaN level keeps the gain";
}

// Covers both ways an undo can end. A step that changes the level alone is adopted at once, while
// one that changes the take waits in pending_load until the worker has prepared it.
TEST_F(ActionFixture, UndoAndRedoGoThroughTheWorker) {
    player.working.level = 0.4f;
    apply(action::SetLevel{});
    apply(action::Undo{});
    EXPECT_FALSE(player.pending_load) << "the take is unchanged, so it is adopted at once";
    EXPECT_EQ(player.document.level, 0.85f);
    apply(action::Redo{});
    EXPECT_EQ(player.document.level, 0.4f);

    // Recorded on top of the level step, so the undo stack still has an entry after the tempo
    // change is undone.
    player.working.settings.bpm = 120;
    apply(action::LiveEdit{});
    worker_answers(test_support::ScriptedAnswer::prepared);
    apply(action::Undo{});
    ASSERT_TRUE(player.pending_load) << "the tempo change waits for the worker";
    EXPECT_EQ(route_player_action(player, toolkit, action::Redo{}, false), std::nullopt);
    // The router returns nothing both for an action it carried out and for one it dropped. The
    // redo entry that is still on the stack is what proves the drop.
    EXPECT_TRUE(player.history.redo.size() == 1u) << "actions are dropped while a document waits";
    worker_answers(test_support::ScriptedAnswer::prepared);
    // 106 is the default tempo, which was in force before the edit to 120.
    EXPECT_EQ(player.document.takes[0].bpm, 106);
    EXPECT_FALSE(player.history.undo.empty()) << "undo keeps the history";
    EXPECT_EQ(player.history.redo.size(), 1u);

    player.history = {};
    apply(action::Undo{});
    EXPECT_FALSE(player.status_key) << "an empty history does nothing";
}

// The level edit makes the document differ from the saved one, so NewPerformance starts the
// question instead of loading. The default document is loaded later, in the poll that collects the
// discard.
TEST_F(ActionFixture, NewPerformanceRemovesTheInsertAndStartsANewHistory) {
    player.working.level = 0.4f;
    apply(action::SetLevel{});
    apply(action::NewPerformance{});
    finish_file_job();  // the edit was unsaved: the user discards it
    EXPECT_EQ(player.document, player::new_default_document(starting_values));
    EXPECT_TRUE(player.history.undo.empty());
    EXPECT_TRUE(std::holds_alternative<RemoveInsert>(player.insert_handover));
    EXPECT_FALSE(has_unsaved_edits(player));
}

// New, Open and the window's close over unsaved edits ask first; only a save or a discard lets
// them replace the document, so a cancel, a dismissed save dialog or a failed save loses nothing.
TEST_F(ActionFixture, UnsavedEditsAreAskedAboutBeforeTheyAreReplaced) {
    enum class Step { new_performance, open, close };
    struct Case {
        const char* name;
        Step step;
        player_kit::UnsavedAnswer answer;
        bool save_dialog_dismissed;
        bool save_folder_missing;
        bool replaced;      // the document is the default one / the window may close
        bool file_written;  // the edits are in the file
        std::optional<std::string_view> status;
    };
    const auto save = player_kit::UnsavedChoice::save;
    const auto discard = player_kit::UnsavedChoice::discard;
    const auto cancel = player_kit::UnsavedChoice::cancel;
    // The expected status depends on what comes last. Saving before New or Open ends with an empty
    // status because the step that follows clears "saved", whereas a close loads nothing and
    // leaves it standing.
    const Case cases[] = {
        {"new, discarded", Step::new_performance, discard, false, false, true, false, {}},
        {"new, saved first", Step::new_performance, save, false, false, true, true, {}},
        {"new, cancelled", Step::new_performance, cancel, false, false, false, false, {}},
        {"new, the save dialog dismissed", Step::new_performance, save, true, false, false, false, {}},
        {"new, the save failed", Step::new_performance, save, false, true, false, false, "failed"},
        {"new, no question could be shown", Step::new_performance, std::unexpected(std::string("no display")), false,
         false, false, false, "unasked"},
        {"open, saved first, then the file opened", Step::open, save, false, false, true, true, {}},
        {"open, cancelled", Step::open, cancel, false, false, false, false, {}},
        {"close, saved first", Step::close, save, false, false, true, true, "saved"},
        {"close, discarded", Step::close, discard, false, false, true, false, {}},
        {"close, cancelled", Step::close, cancel, false, false, false, false, {}},
    };
    const fs::path file = dir / "take.zavo";
    const fs::path fresh = dir / "fresh.zavo";
    for (const Case& c : cases) {
        reset(std::nullopt);
        // The file Open picks: a new performance, so an opened file shows as the default document.
        dialogs->answer_ = std::optional<std::string>(fresh.string());
        // Writes the untouched default document to fresh.zavo. Opening that file later therefore
        // gives the default level of 0.85, the same as New, and one check can serve both steps.
        apply(action::Save{});
        finish_file_job();
        ASSERT_FALSE(has_unsaved_edits(player)) << c.name << ": saved";
        // Removes what an earlier row wrote, so that the file's presence below tells about this
        // row alone. A missing file is no error here.
        fs::remove(file);

        player.working.level = 0.4f;
        apply(action::SetLevel{});
        ASSERT_TRUE(has_unsaved_edits(player)) << c.name;
        // No job is running at this point, so the answers can be changed without the job's thread
        // reading them at the same time.
        dialogs->unsaved = c.answer;
        // The folder "missing" is never created, so a save to that path fails after the user has
        // already chosen to save.
        std::optional<std::string> save_path = (c.save_folder_missing ? dir / "missing" / "take.zavo" : file).string();
        dialogs->answer_ = c.save_dialog_dismissed ? std::nullopt : save_path;
        dialogs->picked = std::optional<std::string>(fresh.string());  // the open that follows the question
        bool closes_at_once = false;
        if (c.step == Step::new_performance) apply(action::NewPerformance{});
        if (c.step == Step::open) apply(action::Open{});
        if (c.step == Step::close) closes_at_once = request_player_close(player);
        EXPECT_FALSE(closes_at_once) << c.name;
        // The job's thread works on a snapshot, and the player changes only in the poll that
        // collects the reply. Even a discard that was answered instantly cannot show yet.
        EXPECT_EQ(player.document.level, 0.4f) << c.name << ": nothing replaced before the answer";
        // Open may go round for two jobs: the save job that asks, then the open job that the poll
        // starts in its place.
        while (player.file_job) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            poll_player_workers(player);
        }
        // One question per step, even where an open job follows the save. It is counted before the
        // second close request below, which may ask again.
        ASSERT_EQ(dialogs->asked.size(), 1u) << c.name;
        EXPECT_EQ(dialogs->asked[0].text, "This performance has unsaved changes. Save them first?") << c.name;
        EXPECT_EQ(dialogs->asked[0].discard_label, "Don\u2019t save") << c.name;
        if (c.step == Step::close) {
            EXPECT_EQ(player.close_approved, c.replaced) << c.name;
            // An approved close returns true at once. After a cancel, this call starts another
            // question job, so `asked` must not be read from here on.
            EXPECT_EQ(request_player_close(player), c.replaced) << c.name << ": the App's next ask";
        } else {
            EXPECT_EQ(player.document.level, c.replaced ? 0.85f : 0.4f) << c.name;
        }
        EXPECT_EQ(fs::exists(file), c.file_written) << c.name;
        // A discarded close leaves the edits unsaved: the window goes with them.
        const bool document_replaced = c.replaced && c.step != Step::close;
        // A discarded close replaces nothing and writes nothing, so the edits still count as
        // unsaved. A saved close has written them, and they do not. For New and Open, replacing
        // the document is enough.
        EXPECT_EQ(has_unsaved_edits(player), !document_replaced && !c.file_written) << c.name;
        EXPECT_EQ(player.status_key, c.status) << c.name;
    }
}

// A close whose question could not be shown says so; the next close of the same edits goes
// without asking, so the window never stays shut in. An edit made after that is asked about again.
TEST_F(ActionFixture, AFailedQuestionNeverKeepsTheWindowFromClosing) {
    // The permission to close without asking rests on the document, not on a flag: the failed
    // question stores a copy of it in closing_unasked, and the next request compares the two.
    player.working.level = 0.4f;
    apply(action::SetLevel{});
    dialogs->unsaved = std::unexpected(std::string("the question failed with status 255"));
    EXPECT_FALSE(request_player_close(player));
    finish_file_job();
    EXPECT_EQ(player.status_key, std::optional<std::string_view>("unasked"));
    EXPECT_FALSE(player.close_approved);
    EXPECT_EQ(player.document.level, 0.4f) << "nothing was replaced";

    // The level is now 0.5 while the remembered document has 0.4, so they differ and the question
    // is due again.
    player.working.level = 0.5f;
    apply(action::SetLevel{});
    EXPECT_FALSE(request_player_close(player)) << "a later edit is asked about";
    finish_file_job();
    EXPECT_EQ(dialogs->asked.size(), 2u);
    // The second failed question has stored the document with 0.5, which still matches. The
    // request returns true without starting a job, so the count stays at 2.
    EXPECT_TRUE(request_player_close(player)) << "the same edits, told about: the window closes";
    EXPECT_EQ(dialogs->asked.size(), 2u);
}

// has_unsaved_edits is false in any mode but the standalone, so the plug-in takes the direct path
// even after an edit that the standalone would ask about.
TEST_F(ActionFixture, NothingUnsavedAsksNothingAndThePluginNeverAsks) {
    apply(action::NewPerformance{});
    EXPECT_FALSE(player.file_job) << "a fresh document is replaced at once";
    EXPECT_TRUE(request_player_close(player));

    reset(std::nullopt, plugin_mode);
    player.working.level = 0.4f;
    apply(action::SetLevel{});
    EXPECT_FALSE(has_unsaved_edits(player)) << "the host keeps the plug-in's document";
    apply(action::NewPerformance{});
    EXPECT_FALSE(player.file_job);
    // Checked without a poll in between: the default level is back as soon as the action returns.
    EXPECT_EQ(player.document.level, 0.85f);
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(ActionFixture, ToolkitAndFollowActions) {
    apply(action::ToggleTheme{});
    // The fake toolkit reports a dark mode, so the toggle asks for the light one.
    EXPECT_FALSE(player.dark_theme);
    EXPECT_EQ(toolkit.themes, std::vector<bool>{false});
    apply(action::SetLanguage{4});
    EXPECT_EQ(toolkit.language, std::optional<std::uint8_t>(4));
    apply(action::ShowGuide{});
    EXPECT_TRUE(player.guide_open);

    // Playback is on beforehand, so that the toggle can be seen to stop it.
    player.output_level->set_playing(true);
    apply(action::ToggleFollowHost{});
    EXPECT_EQ(player.follow_host->load(), 1);
    EXPECT_TRUE(player.document.follow) << "only the plug-in writes the document's flag";
    EXPECT_FALSE(player.output_level->playing());
    // The output has already stopped, yet Stop still has to end the following of the host.
    apply(action::Stop{});
    EXPECT_EQ(player.follow_host->load(), 0);
}

TEST_F(ActionFixture, AnAuditionThatCannotBeQueuedReportsOnlyAFailedDevice) {
    const sync::AuditionNote note{.duration_ms = 200, .key = 38, .string = 0, .velocity = 100, .spare = 0};
    apply(action::Audition{note});
    // A note that cannot be queued is dropped quietly as long as the device has not failed.
    EXPECT_FALSE(player.status_key) << "no port yet, the output is still starting";
    player.device_failed = true;
    apply(action::Audition{note});
    EXPECT_EQ(player.status_key, "device");

    reset(std::nullopt);
    // The audio port exists once a render engine has been made. The engine is kept in a variable
    // so that it lives through the audition.
    auto engine = session->create_render_engine(48000);
    ASSERT_TRUE(engine);
    // The device counts as failed here too, but the note was queued, and success alone is enough
    // to keep the status empty.
    player.device_failed = true;
    apply(action::Audition{note});
    EXPECT_FALSE(player.status_key) << "queued on the port";
}

TEST_F(ActionFixture, RoutingOfTheFrameAction) {
    player.pending_action = action::ShowGuide{};
    // With the discarded flag set, both actions are ignored: the page's is lost, and the one in
    // pending_action waits.
    EXPECT_EQ(route_player_action(player, toolkit, action::SetLevel{}, true), std::nullopt);
    EXPECT_TRUE(player.pending_action) << "a discarded pass keeps the menu's action";
    EXPECT_FALSE(player.guide_open);

    player.working.level = 0.2f;
    // Both actions are present again. Only the guide opens; the level stays at 0.85 although the
    // working value is 0.2, and the slot is empty afterwards.
    EXPECT_EQ(route_player_action(player, toolkit, action::SetLevel{}, false), std::nullopt);
    EXPECT_TRUE(player.guide_open) << "the menu's action wins";
    EXPECT_EQ(player.document.level, 0.85f) << "the page's action is lost";
    EXPECT_FALSE(player.pending_action);

    struct Case {
        const char* name;
        PlayerAction action;
        bool notice;
        bool returned;
    };
    const Case cases[] = {
        {"restart audio goes to the App", action::RestartAudio{}, false, true},
        {"insert routing goes to the App", action::InsertRoute{}, false, true},
        {"insert commands go to the App", action::InsertCommand{2}, false, true},
        {"a save with an insert goes to the App", action::Save{}, true, true},
        {"a WAV export with an insert goes to the App", action::ExportWav{}, true, true},
        {"a MIDI export stays with the player", action::ExportMidi{}, true, false},
        {"a save without an insert stays with the player", action::Save{}, false, false},
    };
    for (const Case& c : cases) {
        reset(std::nullopt);
        // An empty notice is enough, since the routing asks only whether there is one.
        if (c.notice) player.insert_notice = InsertNotice{};
        const std::optional<PlayerAction> routed = route_player_action(player, toolkit, c.action, false);
        EXPECT_EQ(routed.has_value(), c.returned) << c.name;
        if (routed) {
            // The returned action must still carry its contents, as InsertCommand does with its 2.
            EXPECT_EQ(*routed, c.action) << c.name;
        }
        // The rows that stay with the player start a file job. It is dropped here, so that it does
        // not run on into the next row.
        player.file_job.reset();
    }
}

TEST_F(ActionFixture, FileJobs) {
    // One path answers both the save and the open dialog, so the file saved first is the one
    // opened later.
    reset(std::optional<std::string>((dir / "mine.zavo").string()));
    apply(action::Save{});
    ASSERT_TRUE(player.file_job);
    EXPECT_EQ(player_status_text(player), "thinking");
    // The save still holds the one job slot, so this open is dropped and the final status is that
    // of the save.
    apply(action::Open{});
    finish_file_job();
    EXPECT_EQ(player.status_key, "saved");
    ASSERT_TRUE(fs::exists(dir / "mine.zavo"));

    // Nothing answers this edit until the open is done, so the session stays busy and both the
    // export and the save are refused.
    player.working.settings.bpm = 120;
    apply(action::LiveEdit{});
    apply(action::ExportMidi{});
    EXPECT_FALSE(player.file_job) << "exports wait for the edit in flight";
    apply(action::Save{});
    EXPECT_FALSE(player.file_job);

    player.output_level->set_playing(true);
    // The tempo of 120 is not in the document yet and counts as unsaved, so Open asks first. That
    // job starts despite the busy session, the default answer discards, and the open job follows
    // in the same slot.
    apply(action::Open{});
    ASSERT_TRUE(player.file_job) << "open is accepted while an edit is in flight";
    finish_file_job();
    EXPECT_FALSE(player.output_level->playing()) << "opening a file stops the standalone";
    ASSERT_TRUE(player.pending_load) << "the saved take differs from the one in flight";
    // The file holds the tempo 106 while 120 was in flight, so the opened document is adopted only
    // after this answer.
    worker_answers(test_support::ScriptedAnswer::prepared);
    EXPECT_EQ(player.document.takes[0].bpm, 106);
    // The save had no insert state to write, so the opened file asks for an insert to be removed.
    EXPECT_TRUE(std::holds_alternative<RemoveInsert>(player.insert_handover));

    reset(player_kit::DialogAnswer(std::nullopt));
    player.status_key = "failed";
    apply(action::Open{});
    finish_file_job();
    EXPECT_FALSE(player.status_key) << "a dismissed dialog clears the status";

    // No file was ever written at this path, so the dialog succeeds and the reading fails.
    reset(std::optional<std::string>((dir / "missing.zavo").string()));
    apply(action::Open{});
    finish_file_job();
    EXPECT_EQ(player.status_key, "failed");
}

TEST_F(ActionFixture, MenuEnableFlags) {
    struct Case {
        const char* name;
        bool busy;
        std::optional<InsertNotice> notice;
        bool undo, redo;
        MenuEnableFlags flags;
    };
    // In the flags, the second value follows the undo stack and the third the redo stack, and the
    // first is on even when both are empty. An edit in flight or a running lookup turns all three
    // off, whatever the stacks hold.
    const Case cases[] = {
        {"idle with both stacks", false, std::nullopt, true, true, {true, true, true}},
        {"empty stacks", false, std::nullopt, false, false, {true, false, false}},
        {"an edit in flight disables all", true, std::nullopt, true, true, {}},
        {"a notice without a lookup", false, InsertNotice{}, true, false, {true, true, false}},
        {"a running lookup disables all", false, notice(std::nullopt, true), true, true, {}},
    };
    for (const Case& c : cases) {
        reset(std::nullopt);
        player.insert_notice = c.notice;
        // One entry is enough, since the rows differ only in whether a stack is empty.
        if (c.undo) player.history.undo.push_back(player.document);
        if (c.redo) player.history.redo.push_back(player.document);
        if (c.busy) {
            player.working.settings.bpm = 99;
            publish_settings(player);
        }
        EXPECT_EQ(menu_enable_flags(player), c.flags) << c.name;
    }
}

// The second number is the count of whole beats and the first is two less, but not below zero.
// 2000 ticks at 480 a beat are 4 whole beats, giving 2 and 4, and a single beat gives 0 and 1.
// 70000 beats are held at 65535, giving 65533. A beat length of zero gives zeros instead of a
// division.
TEST(RegionBeats, WholeBeatsOfTheTakeClamped) {
    struct Case {
        std::uint64_t length_ticks;
        std::uint16_t ticks_per_beat;
        RegionBeats beats;
    };
    const Case cases[] = {
        {1920, 480, {2, 4}},
        {2000, 480, {2, 4}},
        {480, 480, {0, 1}},
        {0, 480, {0, 0}},
        {480ull * 70000, 480, {65533, 65535}},
        {1920, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        player::PreparedScore score;
        score.length_ticks = c.length_ticks;
        score.ticks_per_beat = c.ticks_per_beat;
        EXPECT_EQ(region_beat_values(&score), c.beats) << c.length_ticks;
    }
    // No score at all counts as no beats.
    EXPECT_EQ(region_beat_values(nullptr), RegionBeats{});
}

// The order of the table matters: redo needs shift and stands before undo, so a search from the
// front meets the stricter entry first.
TEST(Shortcuts, RedoIsTestedBeforeUndoAndOpenIsAlwaysOn) {
    EXPECT_EQ(player_shortcuts[0].action, PlayerAction(action::Redo{}));
    EXPECT_TRUE(player_shortcuts[0].shift);
    EXPECT_EQ(player_shortcuts[1].action, PlayerAction(action::Undo{}));
    // With every flag off, the entry at index 2 is disabled, while the one at index 3 does not
    // depend on the flags.
    const MenuEnableFlags off{};
    EXPECT_FALSE(shortcut_enabled(player_shortcuts[2], off));
    EXPECT_TRUE(shortcut_enabled(player_shortcuts[3], off));
}

// Dropping the Player, as a host that removes the plug-in does and as the standalone's close does,
// while the save dialog waits for an answer that never comes (a stand-in zenity first on PATH that
// would print a chosen path and never exits): the drop returns within a second, the dialog's process
// group is gone and nothing is written.
TEST_F(ActionFixture, DroppingThePlayerEndsAnUnansweredDialog) {
    {
        std::ofstream script(dir / "zenity");
        // The shell writes its own process id and then becomes the sleep through exec, which keeps
        // that id, so the pid file names the process that stays. The path is printed before that,
        // so a job that took the output without waiting for the exit would write chosen.zavo.
        script << "#!/bin/sh\necho $$ > '" << (dir / "pid").string() << "'\nprintf '%s\\n' '"
               << (dir / "chosen.zavo").string() << "'\nexec sleep 1000\n";
    }
    // The execute permission lets the script be found and run through PATH.
    fs::permissions(dir / "zenity", fs::perms::owner_all);
    // The environment as it was, back when the test ends however it ends.
    struct Restored {
        std::string path = std::getenv("PATH");
        // Empty when the variable was not set at all, which the destructor has to tell apart from
        // an empty value.
        std::optional<std::string> display =
            std::getenv("DISPLAY") ? std::optional<std::string>(std::getenv("DISPLAY")) : std::nullopt;
        // Runs on each way out, including the early return of a failed ASSERT, so that later tests
        // get the real environment.
        ~Restored() {
            ::setenv("PATH", path.c_str(), 1);
            if (display) {
                ::setenv("DISPLAY", display->c_str(), 1);
            } else {
                ::unsetenv("DISPLAY");
            }
        }
    } const restored;
    ::setenv("PATH", (dir.string() + ":" + restored.path).c_str(), 1);
    ::setenv("DISPLAY", ":4242", 1);
    for (const std::uint8_t mode : {plugin_mode, standalone_mode}) {
        SCOPED_TRACE(int(mode));
        // The pid of the round before would end the wait below too early and name a process that
        // is already gone.
        fs::remove(dir / "pid");
        // Held by pointer, so that the drop happens at a chosen line and can be timed. It hides
        // the fixture's own player.
        auto player = std::make_unique<Player>(
            std::move(test_support::new_scripted_player(
                          mode, FileJobServices{.dialogs = player_kit::make_zenity_dialogs(), .insert_factory = {}})
                          .player));
        FakeToolkit kit;
        apply_player_action(*player, kit, action::Save{});
        EXPECT_TRUE(player->file_job.has_value());
        pid_t pid = 0;
        // Waits about five seconds at least before giving up. Reading fails while the file is
        // missing or still empty, which leaves pid at zero and the loop running.
        for (int i = 0; i < 5000 && pid == 0; ++i) {
            std::ifstream in(dir / "pid");
            if (!(in >> pid)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Must stop here on zero, because a kill of -0 would address the test's own process group.
        ASSERT_GT(pid, 0) << "the stand-in dialog never started";
        const auto started = std::chrono::steady_clock::now();
        player.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        // Signal 0 sends nothing and only asks whether the target exists, and the negative id
        // means the whole group. ESRCH says that no member is left; a child that ended but was not
        // yet waited for would still count.
        EXPECT_TRUE(::kill(-pid, 0) != 0 && errno == ESRCH) << "a process of the dialog's group is left";
    }
    // The only files allowed are the two that the test itself brought about; chosen.zavo here
    // would mean that the dropped job had saved.
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "zenity" || name == "pid") << name << " was written";
    }
}

}  // namespace
}  // namespace tarvel::shell
