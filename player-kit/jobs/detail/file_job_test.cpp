/*
 * Tests file jobs at three levels: run_file_job called directly, the worker with its channel, and
 * a whole FileJob with its thread. Most tests use scripted dialogs and a directory made for the
 * test, then check the reply and what is on disk. The last one starts a real child process in
 * place of zenity and stops it from outside. Tests with a thread poll with a bounded number of
 * tries, so a missing reply fails instead of hanging.
 */
#include "player-kit/jobs/file_job.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "player-kit/files/atomic_output_file.hpp"
#include "test-support/scores/test_scores.hpp"
#include "test-support/test_instruments/test_instruments.hpp"

namespace tarvel::player_kit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers every dialog with the scripted path (none: dismissed), and remembers what was asked.
class ScriptedDialogs final : public FileDialogs {
public:
    explicit ScriptedDialogs(DialogAnswer answer) : answer_(std::move(answer)) {}
    DialogAnswer pick_file(const DialogRequest& request) override { return answer(request); }
    DialogAnswer save_file(const DialogRequest& request) override { return answer(request); }
    UnsavedAnswer ask_unsaved(const UnsavedQuestion&) override { return unsaved; }
    // Public, so a test can look at the title and the proposed name after the job; each new file
    // dialog overwrites it.
    DialogRequest last;
    // Answers the question separately from the path, because a save first asks and then shows its
    // dialog.
    UnsavedAnswer unsaved = UnsavedChoice::cancel;

private:
    DialogAnswer answer(const DialogRequest& request) {
        last = request;
        return answer_;
    }
    DialogAnswer answer_;
};

// A dialog that fails with something that is not an exception of the library: only the thread's top
// catches it.
class FailingDialogs final : public FileDialogs {
public:
    // An int passes through the worker's handler for std::exception and reaches the catch-all in
    // the thread's closure.
    DialogAnswer pick_file(const DialogRequest&) override { throw 42; }
    DialogAnswer save_file(const DialogRequest&) override { throw 42; }
};

// "v1.d/name" checks that a dot in a folder is ignored, and "song." that an empty extension is
// told apart from none. The second matters to run_file_job, which takes any extension, even an
// empty one, as a confirmed name.
TEST(PathExtension, LastDotOfTheFinalComponent) {
    struct Case {
        const char* path;
        std::optional<std::string_view> extension;
    };
    const Case cases[] = {{"a.b.c", "c"},       {"/tmp/take.txt", "txt"},    {".hidden", std::nullopt},
                          {"..", std::nullopt}, {"v1.d/name", std::nullopt}, {"/x/.config", std::nullopt},
                          {"song.", ""},        {"plain", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
}

struct JobFixture : ::testing::Test {
    // The process id and the test's name keep tests that run at the same time in separate
    // directories.
    fs::path dir = fs::temp_directory_path() / ("tarvel-jobs-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // Leaves the score empty, so an export fails with "No take" unless the test sets one. The stop
    // token is a default one, which no stop request can reach.
    FileJobRequest request(FileAction action, DialogAnswer answer) {
        FileJobRequest r;
        r.action = action;
        r.display_name = "Tarvel";
        r.snapshot.document = player::new_default_document(player::drum_part_profile);
        r.instrument_sources = test_support::test_instrument_sources(std::make_shared<test_support::CallLog>());
        r.dialogs = std::make_shared<ScriptedDialogs>(std::move(answer));
        return r;
    }
    // A string inside the optional means a chosen path. An empty optional means dismissed, and an
    // unexpected value means the dialog could not be shown.
    static DialogAnswer chose(const fs::path& path) { return std::optional<std::string>(path.string()); }

    // One note event is enough to get both exports past their check for a missing score.
    std::shared_ptr<const player::PreparedScore> score() const {
        return std::make_shared<const player::PreparedScore>(
            test_support::finalized_score(player::PartRole::Drums, {test_support::note_event(0, 240, 36)}));
    }
    // Looks for temporary output files by their name prefix, directly in dir, where these tests
    // place their outputs.
    bool leftovers() const {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().starts_with(".output-")) return true;
        }
        return false;
    }
};

TEST_F(JobFixture, SaveThenOpenGivesTheDocumentBack) {
    // Typed without an extension: run_file_job turns "mine" into "mine.zavo", which the second
    // half then opens.
    auto save = request(FileAction::save, chose(dir / "mine"));
    auto saved = run_file_job(save);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(std::holds_alternative<FileJobDone>(*saved));
    EXPECT_TRUE(fs::exists(dir / "mine.zavo")) << "a name typed without extension gets the action's";
    // The cast holds because request() put a ScriptedDialogs there.
    auto* dialogs = static_cast<ScriptedDialogs*>(save.dialogs.get());
    EXPECT_EQ(dialogs->last.proposed_name, "Tarvel.zavo");
    EXPECT_EQ(dialogs->last.title, "Tarvel");

    auto open = request(FileAction::open, chose(dir / "mine.zavo"));
    auto opened = run_file_job(open);
    ASSERT_TRUE(opened) << opened.error();
    auto* loaded = std::get_if<FileJobLoaded>(&*opened);
    // get_if gives null for any other reply, so the test has to stop here before it uses the
    // pointer.
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->file->document, save.snapshot.document);
}

TEST_F(JobFixture, ASaveThatAsksFirstSavesOnlyWhenTold) {
    struct Case {
        const char* name;
        UnsavedAnswer answer;
        // Counts the alternatives in declaration order, so reordering FileJobReply means changing
        // the table below.
        std::size_t reply_index;  // in FileJobReply
        bool written;
    };
    const Case cases[] = {
        {"save", UnsavedChoice::save, 1, true},
        {"discard", UnsavedChoice::discard, 4, false},
        {"cancel", UnsavedChoice::cancel, 2, false},
        {"no question could be asked", std::unexpected(std::string("no display")), 5, false},
    };
    for (const Case& c : cases) {
        // Clears what the case before may have written, or a leftover file would count as this
        // case's save.
        fs::remove(dir / "take.zavo");
        FileJobRequest save = request(FileAction::save, chose(dir / "take.zavo"));
        // The texts may stay empty, because the scripted dialogs do not read the question.
        save.ask_first = UnsavedQuestion{};
        static_cast<ScriptedDialogs&>(*save.dialogs).unsaved = c.answer;
        auto outcome = run_file_job(save);
        // Holds for the last case as well: a question that cannot be asked is a reply, not an
        // error.
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(outcome->index(), c.reply_index) << c.name;
        EXPECT_EQ(fs::exists(dir / "take.zavo"), c.written) << c.name;
    }
}

TEST_F(JobFixture, ATypedNameNeverReplacesAFileItWasNotConfirmedFor) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // job starts.
    std::ofstream(dir / "mine.zavo") << "keep me";
    auto save = request(FileAction::save, chose(dir / "mine"));
    // "mine" grows to "mine.zavo", a name the dialog did not confirm, so the existing file makes
    // the job fail.
    EXPECT_FALSE(run_file_job(save));
    std::ifstream kept(dir / "mine.zavo");
    std::string text((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(text, "keep me");
    EXPECT_FALSE(leftovers());

    std::ofstream(dir / "take.txt") << "old";
    // The typed name has an extension, so it is used unchanged and counts as confirmed: the WAV
    // data replaces the text in take.txt. The old file had 3 bytes, so a size above 68 shows the
    // new content.
    auto wav = request(FileAction::export_wav, chose(dir / "take.txt"));
    wav.score = score();
    ASSERT_TRUE(run_file_job(wav));
    EXPECT_GT(fs::file_size(dir / "take.txt"), 68u) << "any extension the user chose is replaced";
}

TEST_F(JobFixture, ExportsWithoutATakeFailAndLeaveNothing) {
    for (FileAction action : {FileAction::export_wav, FileAction::export_midi}) {
        auto job = request(action, chose(dir / "nothing"));
        auto outcome = run_file_job(job);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), "No take");
    }
    // The output file is opened before the score is checked, so an empty directory shows that the
    // temporary file was removed as well.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(JobFixture, ExportsWriteTheTake) {
    auto wav = request(FileAction::export_wav, chose(dir / "take"));
    wav.score = score();
    ASSERT_TRUE(run_file_job(wav));
    // 96000 × 8 is 768000 bytes, and with the other 68 the file has exactly 768068. A lost flush
    // or a short write would change the sum.
    EXPECT_EQ(fs::file_size(dir / "take.wav"), 68u + 96000u * 8);
    auto midi = request(FileAction::export_midi, chose(dir / "take"));
    midi.score = score();
    ASSERT_TRUE(run_file_job(midi));
    EXPECT_GT(fs::file_size(dir / "take.mid"), 14u);
    EXPECT_EQ(static_cast<ScriptedDialogs*>(midi.dialogs.get())->last.proposed_name, "Tarvel.mid");
}

TEST_F(JobFixture, DismissedDialogsAreCancelledAndMissingDialogsAreErrors) {
    // Dismissed is a successful answer that holds no path, unlike the error in the second half.
    auto dismissed = request(FileAction::save, std::optional<std::string>{});
    auto outcome = run_file_job(dismissed);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(std::holds_alternative<FileJobCancelled>(*outcome));
    auto no_display = request(FileAction::open, std::unexpected(std::string("file dialogs need a display")));
    EXPECT_EQ(run_file_job(no_display).error(), "file dialogs need a display");
}

TEST_F(JobFixture, OpeningRefusesFoldersAndFifosAtOnceAndReadsUpTo8MiB) {
    // A folder can be opened for reading, so it is the check for a regular file that turns it
    // down.
    auto folder = request(FileAction::open, chose(dir));
    EXPECT_EQ(run_file_job(folder).error(), "Invalid performance file");
    // Nobody writes to this FIFO. If the job opened it in blocking mode, the test would hang here.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    auto fifo = request(FileAction::open, chose(dir / "pipe"));
    EXPECT_EQ(run_file_job(fifo).error(), "Invalid performance file");

    // 8 MiB is 8388608 bytes, the most that may be read, and the second file has one byte more.
    // Both hold just spaces and neither is a valid performance, so the two differ in which error
    // comes back.
    std::ofstream(dir / "exact", std::ios::binary) << std::string(8 * 1024 * 1024, ' ');
    std::ofstream(dir / "over", std::ios::binary) << std::string(8 * 1024 * 1024 + 1, ' ');
    auto exact = request(FileAction::open, chose(dir / "exact"));
    auto over = request(FileAction::open, chose(dir / "over"));
    EXPECT_NE(run_file_job(exact).error(), "File too large") << "8 MiB is read whole";
    EXPECT_EQ(run_file_job(over).error(), "File too large");
}

TEST_F(JobFixture, ADrumSaveWithAnInsertWritesTheBareDocument) {
    auto save = request(FileAction::save, chose(dir / "with-insert.zavo"));
    save.snapshot.insert = player::InsertState{"0123456789abcdef0123456789abcdef", "Synth", "Maker", false, "", ""};
    // The save has to succeed although the snapshot holds an insert; reading the file back below
    // shows that it was left out.
    ASSERT_TRUE(run_file_job(save));
    auto open = request(FileAction::open, chose(dir / "with-insert.zavo"));
    auto opened = run_file_job(open);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_FALSE(std::get<FileJobLoaded>(*opened).file->insert.has_value());
}

TEST_F(JobFixture, TheWorkerRepliesOnceAndWakesOnlyAfterADeliveredReply) {
    // Declared before the job, because the worker calls the notifier's closure from its own thread
    // and the counter has to outlive it.
    std::atomic<int> wakes{0};
    auto job_request = request(FileAction::save, std::optional<std::string>{});
    job_request.notifier.install([&] { wakes.fetch_add(1); });
    auto job = new_file_job(std::move(job_request));
    ASSERT_TRUE(job);
    sync::Received<FileJobReply> reply;
    // Gives up after 1000 tries with a pause of 1 ms each, so at least a second passes before a
    // missing reply fails the test.
    for (int i = 0; i < 1000 && reply.status == sync::ReceiveStatus::empty; ++i) {
        reply = job->poll();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(reply.status, sync::ReceiveStatus::value);
    EXPECT_TRUE(std::holds_alternative<FileJobCancelled>(*reply.value));
    // Joined before the count is read: the worker sends first and notifies afterwards, so the
    // reply can be seen before the wake-up has happened.
    job->join();
    EXPECT_EQ(wakes.load(), 1);
    // The one reply has been taken and the sender went with the thread, so nothing more can come.
    EXPECT_EQ(job->poll().status, sync::ReceiveStatus::disconnected);

    // A reply nobody receives is dropped without a wake-up.
    auto [sender, receiver] = sync::make_channel<FileJobReply>(1);
    { sync::Receiver<FileJobReply> gone = std::move(receiver); }
    auto orphan = request(FileAction::save, std::optional<std::string>{});
    orphan.notifier.install([&] { wakes.fetch_add(1); });
    // Runs on the test's own thread, so the worker has finished when the call returns and the
    // count can be checked at once.
    run_file_job_worker(std::move(orphan), std::move(sender));
    EXPECT_EQ(wakes.load(), 1);
}

TEST_F(JobFixture, AWorkerEndedByAFailureIsADisconnectionAndJoiningTwiceWaitsOnce) {
    auto failing = request(FileAction::save, std::optional<std::string>{});
    failing.dialogs = std::make_shared<FailingDialogs>();
    auto job = new_file_job(std::move(failing));
    ASSERT_TRUE(job);
    sync::Received<FileJobReply> reply;
    for (int i = 0; i < 1000 && reply.status == sync::ReceiveStatus::empty; ++i) {
        reply = poll_file_job(*job);
        std::this_thread::sleep_for(1ms);
    }
    // The loop ends on any status but empty. The thrown int skipped the send, so the channel
    // closes without a value.
    EXPECT_EQ(reply.status, sync::ReceiveStatus::disconnected) << "no reply, the sender went with the worker";
    join_file_job(*job);
    // A second join of a bare std::thread would throw, so the handle has to remember that it has
    // joined.
    join_file_job(*job);
    end_file_job(*job);
    EXPECT_EQ(poll_file_job(*job).status, sync::ReceiveStatus::disconnected) << "an ended job polls as disconnected";
}

TEST_F(JobFixture, ReplacingAHeldJobJoinsItFirst) {
    auto first = new_file_job(request(FileAction::save, std::optional<std::string>{}));
    auto second = new_file_job(request(FileAction::save, std::optional<std::string>{}));
    ASSERT_TRUE(first && second);
    *first = std::move(*second);  // would end the process if the running thread were not joined
    sync::Received<FileJobReply> reply;
    for (int i = 0; i < 1000 && reply.status == sync::ReceiveStatus::empty; ++i) {
        reply = poll_file_job(*first);
        std::this_thread::sleep_for(1ms);
    }
    // After the move, `first` holds the second job's channel, so this value is the second job's
    // reply.
    EXPECT_EQ(reply.status, sync::ReceiveStatus::value);
}

// Sets an environment variable for a test's length.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        // Read and copied before setenv, which may invalidate the pointer.
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        // A variable that did not exist before is removed again rather than left with the test's
        // value.
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// A stand-in zenity first on PATH for a dialog nobody answers: it notes its process id, prints the
// path a user would choose (zenity prints it only when it exits) and waits for ever. Tearing the job
// down ends it at once: the handle's end returns within a second, no process of the dialog's group is
// left, the job reports cancelled and writes nothing.
TEST_F(JobFixture, TearingDownEndsADialogNobodyAnswers) {
    {
        // The block closes the stream, so the script is complete before it is made executable and
        // run.
        std::ofstream script(dir / "zenity");
        // exec turns the shell into sleep under the same process id, so the noted id stays that of
        // the group's leader. The sleep also keeps the output pipe open, and the job's read goes
        // on waiting until the group is killed.
        script << "#!/bin/sh\necho $$ > '" << (dir / "pid").string() << "'\nprintf '%s\\n' '"
               << (dir / "chosen.zavo").string() << "'\nexec sleep 1000\n";
    }
    fs::permissions(dir / "zenity", fs::perms::owner_all);
    // Built from the old PATH, which the script still needs to find sleep.
    const ScopedEnvironment path("PATH", dir.string() + ":" + std::getenv("PATH"));
    const ScopedEnvironment display("DISPLAY", ":4242");
    // The shell creates the file before it writes the id, so an empty file counts as not ready and
    // is tried again. After 5000 tries it gives 0, which no running dialog can have.
    const auto dialog_pid = [&]() -> pid_t {
        for (int i = 0; i < 5000; ++i) {
            std::ifstream in(dir / "pid");
            pid_t pid = 0;
            if (in >> pid) return pid;
            std::this_thread::sleep_for(1ms);
        }
        return 0;
    };
    struct Case {
        const char* name;
        FileAction action;
        bool ask_first;
    };
    const Case cases[] = {{"the save dialog", FileAction::save, false},
                          {"the open dialog", FileAction::open, false},
                          {"the question before a save", FileAction::save, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the id of the dialog before would be read as that of the new one.
        fs::remove(dir / "pid");
        FileJobRequest job_request = request(c.action, std::optional<std::string>{});
        job_request.dialogs = make_zenity_dialogs();
        // The question gets no stop token here; run_file_job copies the job's token into it.
        if (c.ask_first) job_request.ask_first = UnsavedQuestion{"Tarvel", "Unsaved", "Save", "Discard", "Cancel"};

        // The handle's own teardown, as a Player dropped by the host or the standalone's close does.
        std::optional<FileJob> job(*new_file_job(job_request));
        const pid_t pid = dialog_pid();
        ASSERT_GT(pid, 0) << "the stand-in dialog never started";
        const auto started = std::chrono::steady_clock::now();
        job.reset();
        // Far below the 1000 seconds of the sleep, so the handle cannot simply have waited for the
        // dialog to end.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
        // Signal 0 to a negative id delivers nothing and just asks whether the group exists. A
        // killed child that was not yet waited for would still count, so ESRCH also shows that it
        // was reaped.
        EXPECT_TRUE(::kill(-pid, 0) != 0 && errno == ESRCH) << "a process of the dialog's group is left";

        // The reply of a job whose dialog was closed under it.
        fs::remove(dir / "pid");
        auto [sender, receiver] = sync::make_channel<FileJobReply>(1);
        std::stop_source stop;
        // Resetting the handle took its receiver along, so this half sets up the channel and the
        // token by hand, as new_file_job does, and keeps the receiver to read the reply.
        job_request.stop = stop.get_token();
        auto thread = spawn_file_job_thread(job_request, std::move(sender));
        ASSERT_TRUE(thread);
        // Waits until the dialog is running, so that the stop hits an open dialog and not a job
        // still starting.
        ASSERT_GT(dialog_pid(), 0);
        stop.request_stop();
        thread->join();
        // One try is enough after the join, since the reply was sent before the thread ended.
        auto reply = receiver.try_receive();
        ASSERT_EQ(reply.status, sync::ReceiveStatus::value);
        EXPECT_TRUE(std::holds_alternative<FileJobCancelled>(*reply.value));
    }
    // The script did print this path, so the absent file shows that a stopped dialog's output is
    // not taken as a choice.
    EXPECT_FALSE(fs::exists(dir / "chosen.zavo"));
    EXPECT_FALSE(leftovers());
}

}  // namespace
}  // namespace tarvel::player_kit
