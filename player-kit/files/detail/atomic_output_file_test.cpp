/*
 * Checks that a saved file holds either its old bytes or its complete new ones, whatever goes
 * wrong on the way. Most tests go through save(), which chains open, write and commit, and then
 * inspect the target and any ".output-" names left in a per-test folder. The failure tests work in
 * two passes: a clean run on a ScriptedFileSystem records the operations in order, and their
 * 1-based positions then tell later runs where to fail. The kill and sweep tests use the same step
 * numbers to stop a helper process started by spawn_helper().
 */
#include "player-kit/files/atomic_output_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "test-support/files/scripted_file_system.hpp"

// POSIX leaves this declaration to the program; spawn_helper() passes it on so that the helper
// inherits the test's environment.
extern char** environ;

namespace tarvel::player_kit {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class AtomicOutputFileTest : public ::testing::Test {
protected:
    // mkdtemp fills in the six X's in place, so pattern holds the real folder name afterwards. The
    // name is made canonical because the tests compare it with target(), and the temporary
    // directory may itself be reached through a link.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "atomic-output-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = fs::canonical(pattern);
    }
    void TearDown() override { fs::remove_all(folder_); }

    [[nodiscard]] std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // Truncates an existing file. The unnamed stream is destroyed at the end of the statement, so
    // the bytes are written out and the file is closed before the next line runs.
    static void write_bytes(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // A file that cannot be opened gives nullopt and an empty one gives an empty string, so a test
    // can tell an absent target from an emptied one.
    static std::optional<std::string> read_bytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Matches on the prefix alone and looks only at the top of the test folder:
    // ".output-notes.txt" is listed too, while a temporary file in "sub/" is not.
    [[nodiscard]] std::vector<std::string> temporaries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".output-")) names.push_back(name);
        }
        return names;
    }

    fs::path folder_;
};

// Runs one whole save and returns the first error. When the write fails, the early return destroys
// the uncommitted file, so the tests that go through here also exercise its cleanup.
std::expected<void, std::error_code> save(const std::string& target, bool overwrite, const std::string& bytes,
                                          FileSystem& file_system) {
    auto file = open_output_file(target, overwrite, file_system);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written) return written;
    return commit_output_file(std::move(*file));
}

// Each case builds the target afresh, then only opens it; nothing is written or committed, so the
// expected errors have to come from open_output_file itself.
TEST_F(AtomicOutputFileTest, OverwritePolicyAtOpen) {
    enum class Setup { Nothing, File, ReadOnlyFile, Folder, DanglingLink, LinkToFile };
    struct Case {
        const char* name;
        Setup setup;
        bool overwrite;
        // nullopt means that the open is expected to succeed.
        std::optional<std::errc> error;
    };
    const Case cases[] = {
        {"absent target, no overwrite", Setup::Nothing, false, std::nullopt},
        {"existing file, no overwrite", Setup::File, false, std::errc::file_exists},
        {"dangling link, no overwrite", Setup::DanglingLink, false, std::errc::file_exists},
        {"folder, no overwrite", Setup::Folder, false, std::errc::file_exists},
        {"existing file, overwrite", Setup::File, true, std::nullopt},
        {"link to a file, overwrite", Setup::LinkToFile, true, std::nullopt},
        {"dangling link, overwrite", Setup::DanglingLink, true, std::nullopt},
        {"read-only file, overwrite", Setup::ReadOnlyFile, true, std::errc::permission_denied},
        {"folder, overwrite", Setup::Folder, true, std::errc::is_a_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = path("target");
        // On a symbolic link remove_all deletes the link and not what it points to, which is why
        // "other" is cleared separately.
        fs::remove_all(target);
        fs::remove_all(path("other"));
        switch (c.setup) {
            case Setup::Nothing:
                break;
            case Setup::File:
                write_bytes(target, "old");
                break;
            case Setup::ReadOnlyFile:  // the mode is read, so this holds for root too
                write_bytes(target, "old");
                fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
                break;
            case Setup::Folder:
                fs::create_directory(target);
                break;
            case Setup::DanglingLink:
                // "missing" is never created, so the link has no destination, yet its own name
                // still counts as existing when overwriting is not allowed.
                fs::create_symlink(path("missing"), target);
                break;
            case Setup::LinkToFile:
                write_bytes(path("other"), "old");
                fs::create_symlink(path("other"), target);
                break;
        }
        {
            // The inner block ends the file's life before the last check of the case, so
            // temporaries() is looked at both while the file is open and after it was dropped.
            const auto file = open_output_file(target, c.overwrite);
            if (c.error) {
                ASSERT_FALSE(file.has_value());
                // Two error_code values are equal only if their categories match as well, so this
                // asks for the generic category and not just for the right number.
                EXPECT_EQ(file.error(), std::make_error_code(*c.error));
            } else {
                // The content being written has no name in the folder.
                ASSERT_TRUE(file.has_value()) << file.error().message();
                EXPECT_TRUE(temporaries().empty());
            }
        }
        EXPECT_TRUE(temporaries().empty());
    }
}

// Forced to disk or not, the commit replaces the whole file and leaves no temporary file.
TEST_F(AtomicOutputFileTest, CommitWritesTheNewFileWithTheUsualMode) {
    for (FileSystem* file_system : {&posix_file_system(), &unflushed_file_system()}) {
        // The mask belongs to the whole process, so the previous one is put back once the save is
        // done. With 027 a usual mode of 0666 becomes 0640.
        const mode_t previous_mask = ::umask(027);
        const std::string target = path("song.zavo");
        // The old text has 26 characters and the new one 3, so writing over the old file without
        // truncating it would leave a visible tail.
        write_bytes(target, "old content that is longer");
        ASSERT_TRUE(save(target, true, "new", *file_system));
        ::umask(previous_mask);

        EXPECT_EQ(read_bytes(target), "new");
        EXPECT_TRUE(temporaries().empty());
        // This is 0640, that is 0666 without the bits of 027: the owner reads and writes, the
        // group reads, others get nothing.
        EXPECT_EQ(fs::status(target).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        fs::remove(target);
    }
}

// A folder that takes the target's name after the policy was checked: the replacing rename fails
// as a rename onto a folder does, whichever way the file system replaces, and moves neither.
TEST_F(AtomicOutputFileTest, ReplacingAFolderFailsAndLeavesBothNamesAsTheyWere) {
    for (FileSystem* file_system : {&posix_file_system(), &unflushed_file_system()}) {
        const std::string from = path(".output-Test01.part");
        const std::string to = path("take.wav");
        write_bytes(from, "new");
        fs::create_directory(to);
        // The file inside makes the folder non-empty, and finding its bytes again shows that the
        // folder was neither replaced nor left under the other name.
        write_bytes(path("take.wav/inside"), "kept");

        const auto renamed = file_system->rename_replacing(from, to);
        ASSERT_FALSE(renamed.has_value());
        // Comparing with the errc value goes through error_condition, so an errno in the system
        // category matches here, unlike a comparison with make_error_code.
        EXPECT_EQ(renamed.error(), std::errc::is_a_directory);
        EXPECT_EQ(read_bytes(from), "new");
        EXPECT_EQ(read_bytes(path("take.wav/inside")), "kept");
        fs::remove_all(to);
        fs::remove(from);
    }
}

// The working folder is moved into "sub" so that relative names have a known base. The opens of
// take.mid all pass without overwrite because none of them is committed, so the target never comes
// to exist.
TEST_F(AtomicOutputFileTest, TargetNamesResolveInTheCanonicalFolder) {
    fs::create_directory(path("sub"));
    ASSERT_EQ(::chdir(path("sub").c_str()), 0);
    const auto relative = open_output_file("take.mid", false);
    ASSERT_TRUE(relative.has_value());
    EXPECT_EQ(relative->target(), path("sub/take.mid"));
    // An empty temporary path is how an unnamed file shows itself; the named case below has a real
    // path instead.
    EXPECT_TRUE(relative->temporary_path().empty());

    // Where the file system has no unnamed files the temporary file is named beside the target.
    test_support::ScriptedFileSystem named_only;
    named_only.unnamed_files = false;
    const auto named = open_output_file("take.mid", false, named_only);
    ASSERT_TRUE(named.has_value());
    EXPECT_TRUE(named->temporary_path().starts_with(path("sub/.output-")));
    EXPECT_TRUE(named->temporary_path().ends_with(".part"));
    // The 19 characters are 8 for ".output-", 6 that vary and 5 for ".part".
    EXPECT_EQ(fs::path(named->temporary_path()).filename().string().size(), 19u);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});  // in sub/, not here
    EXPECT_TRUE(fs::exists(named->temporary_path()));

    const auto dotted = open_output_file("../sub/./take.mid", false);
    ASSERT_TRUE(dotted.has_value());
    EXPECT_EQ(dotted->target(), path("sub/take.mid"));

    // The policy is checked first, so an existing "/" or ".." is refused as a folder; a path that
    // ends in ".." and does not exist has no file name.
    for (const char* no_name : {"missing/..", "missing/../..", "missing/../"}) {
        // Overwriting is allowed here, so the refusal cannot come from the overwrite policy and
        // must be about the missing file name.
        const auto file = open_output_file(no_name, true);
        ASSERT_FALSE(file.has_value()) << no_name;
        EXPECT_EQ(file.error(), std::make_error_code(std::errc::invalid_argument)) << no_name;
    }
}

// Leaving the inner block destroys the file after a successful write but without a commit, which
// must discard the partial bytes.
TEST_F(AtomicOutputFileTest, DroppingAnUncommittedFileLeavesTheTargetAlone) {
    const std::string target = path("target");
    write_bytes(target, "old");
    {
        auto file = open_output_file(target, true);
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->write("partial"));
    }
    EXPECT_EQ(read_bytes(target), "old");
    EXPECT_TRUE(temporaries().empty());
}

// The other file arrives between open and commit, when the check made at open has already passed.
// Without overwrite the commit therefore has to refuse an existing name by itself.
TEST_F(AtomicOutputFileTest, AFileAppearingBeforeTheCommitIsReplacedOnlyWhenAllowed) {
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        const std::string target = path("target");
        // Removing an absent file is no error, so this also works in the first round; in the
        // second it clears "theirs", left by the refused commit.
        fs::remove(target);
        auto file = open_output_file(target, overwrite);
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->write("ours"));
        write_bytes(target, "theirs");
        const auto committed = commit_output_file(std::move(*file));
        if (overwrite) {
            EXPECT_TRUE(committed.has_value());
            EXPECT_EQ(read_bytes(target), "ours");
        } else {
            ASSERT_FALSE(committed.has_value());
            EXPECT_EQ(committed.error(), std::make_error_code(std::errc::file_exists));
            EXPECT_EQ(read_bytes(target), "theirs");
        }
        EXPECT_TRUE(temporaries().empty());
    }
}

// Fails every file-system operation of a save in turn, with unnamed and with named temporary files.
// Before the rename the target keeps its bytes (or stays absent) and the error is reported; after it
// (closing, the folder's flush) the new bytes are in place and the save counts as done, as does a
// failed sweep of leftovers. No temporary file survives unless deleting it was the failing step.
TEST_F(AtomicOutputFileTest, EveryFailingStepIsReportedAndLeavesNoMix) {
    struct Case {
        const char* name;
        bool overwrite;
        // nullopt stands for an absent target, the same convention as read_bytes(), so the two can
        // be compared directly after a failed save.
        std::optional<std::string> old_bytes;
    };
    const Case cases[] = {
        {"replacing a file", true, "old bytes"},
        {"new file, overwrite allowed", true, std::nullopt},
        {"new file, no overwrite", false, std::nullopt},
    };
    const std::string new_bytes(10000, 'n');
    for (const bool unnamed : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unnamed ? ", unnamed" : ", named"));
            const std::string target = path("target");

            // The clean run is repeated for each combination, since the kind of temporary file and
            // the overwrite flag can change which operations are made.
            test_support::ScriptedFileSystem clean;
            clean.unnamed_files = unnamed;
            fs::remove(target);
            if (c.old_bytes) write_bytes(target, *c.old_bytes);
            ASSERT_TRUE(save(target, c.overwrite, new_bytes, clean));
            const auto& steps = clean.operations();
            // The prefix covers both rename_replacing and rename_exclusive.
            const auto rename_at =
                std::ranges::find_if(steps, [](const std::string& s) { return s.starts_with("rename"); });
            ASSERT_NE(rename_at, steps.end());
            // std::find returns the end of its range when nothing matches, here rename_at, so
            // being different from it means that a flush came before the rename.
            EXPECT_NE(std::find(steps.begin(), rename_at, "flush_to_disk"), rename_at) << "flush before the rename";
            EXPECT_NE(std::find(rename_at, steps.end(), "open_directory"), steps.end()) << "folder flushed after it";
            // Steps count from 1 as fail_at() does, so a rename at index 7 is step 8.
            const std::size_t rename_step = static_cast<std::size_t>(rename_at - steps.begin()) + 1;

            // A failing run makes the same calls as the clean one up to the failing step, so
            // steps[step - 1] names the operation that is about to fail.
            for (std::size_t step = 1; step <= steps.size(); ++step) {
                const std::string& operation = steps[step - 1];
                SCOPED_TRACE(operation + " at step " + std::to_string(step));
                fs::remove(target);
                if (c.old_bytes) write_bytes(target, *c.old_bytes);
                test_support::ScriptedFileSystem failing;
                failing.unnamed_files = unnamed;
                failing.fail_at(step);
                const auto saved = save(target, c.overwrite, new_bytes, failing);
                // Past the rename the new bytes are already in place. Listing the folder only
                // serves the sweep, so its failure does not stop the save at whatever step it
                // comes.
                const bool saved_anyway = step > rename_step || operation == "list_folder";
                if (saved_anyway) {
                    EXPECT_TRUE(saved.has_value());
                    EXPECT_EQ(read_bytes(target), new_bytes);
                } else {
                    ASSERT_FALSE(saved.has_value());
                    EXPECT_EQ(saved.error(), std::make_error_code(std::errc::io_error));
                    EXPECT_EQ(read_bytes(target), c.old_bytes);
                }
                if (operation != "remove") {
                    EXPECT_TRUE(temporaries().empty());
                }
                // Clears what a failed delete left, so that it cannot show up in the checks of the
                // next step.
                for (const auto& name : temporaries()) fs::remove(path(name));
            }
        }
    }
}

// When deleting a named temporary file fails too, the first error is still the one returned and the
// target is untouched; only then may a temporary file remain.
TEST_F(AtomicOutputFileTest, AFailedDeleteIsIgnored) {
    const std::string target = path("target");
    write_bytes(target, "old");
    test_support::ScriptedFileSystem clean;
    clean.unnamed_files = false;
    ASSERT_TRUE(save(target, true, "new", clean));
    const auto& steps = clean.operations();
    // Gives the 1-based step of the flush. If the flush is step 6, the close is step 7 and the
    // delete is step 8, hence flush + 2 below.
    const std::size_t flush = static_cast<std::size_t>(std::ranges::find(steps, "flush_to_disk") - steps.begin()) + 1;
    write_bytes(target, "old");

    test_support::ScriptedFileSystem failing;
    failing.unnamed_files = false;
    // The two failures carry different codes, so the result shows which of them was returned.
    failing.fail_at(flush, std::make_error_code(std::errc::no_space_on_device));
    failing.fail_at(flush + 2, std::make_error_code(std::errc::io_error));  // after the close: the delete
    const auto saved = save(target, true, "new", failing);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), std::make_error_code(std::errc::no_space_on_device));
    // operations() is indexed from 0, so index flush + 1 is step flush + 2; this confirms that the
    // second failure really hit the delete.
    EXPECT_EQ(failing.operations()[flush + 1], "remove");
    EXPECT_EQ(read_bytes(target), "old");
    EXPECT_EQ(temporaries().size(), 1u);
}

// Starts the helper program and returns its pid, or -1 if it could not be started. The numbers
// travel as decimal text, so a fill of 'n' is passed as "110". Steps count from 1, and the caller
// has to collect the process with waitpid.
pid_t spawn_helper(const std::string& target, std::size_t size, char fill, std::size_t stop_step, bool overwrite,
                   bool named) {
    std::vector<std::string> arguments = {TARVEL_ATOMIC_KILL_HELPER, target,
                                          std::to_string(size),      std::to_string(static_cast<int>(fill)),
                                          std::to_string(stop_step), overwrite ? "1" : "0",
                                          named ? "1" : "0"};
    std::vector<char*> argv;
    // argv points into the strings of arguments, so that vector must be complete before this loop
    // and stay unchanged until the spawn. The list has to end with a null pointer.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Kills a save stopped before each step in turn, then at random moments, with unnamed and with
// named temporary files: the target is always the old content or the new one byte for byte, at
// most one temporary file is ever left (a later save sweeps what a killed one left), and after one
// more save none is.
TEST_F(AtomicOutputFileTest, AKilledSaveLeavesTheOldOrTheNewContentAndNoTemporaryFile) {
    const std::string target = path("target");
    const std::string old_bytes(50000, 'o');
    constexpr std::size_t new_size = 70000;
    // Accepts only the two complete contents, so a mix or a truncated file fails, and then
    // restores the old bytes for the next kill. The size is a parameter because the random kills
    // save a larger file.
    const auto check_and_reset = [&](std::size_t size) {
        const auto bytes = read_bytes(target);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_TRUE(*bytes == old_bytes || *bytes == std::string(size, 'n'));
        EXPECT_LE(temporaries().size(), 1u);
        write_bytes(target, old_bytes);
    };
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        write_bytes(target, old_bytes);
        bool finished = false;
        // The number of steps is not known here: the loop goes on until the helper exits by
        // itself, which means that the step number lies past its last operation.
        for (std::size_t step = 1; !finished; ++step) {
            SCOPED_TRACE("stopped before step " + std::to_string(step));
            const pid_t pid = spawn_helper(target, new_size, 'n', step, true, named);
            ASSERT_GT(pid, 0);
            int status = 0;
            // WUNTRACED makes waitpid return for a stopped child too; without it this call would
            // wait for an exit that does not come.
            ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
            if (WIFSTOPPED(status)) {
                ::kill(pid, SIGKILL);
                // Waiting again collects the killed process, so it is gone, along with any locks
                // it held, before the folder is checked.
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            } else {
                ASSERT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 0);
                finished = true;
            }
            check_and_reset(new_size);
        }

        // The fixed seed repeats the same delays on each run, although where a kill lands still
        // depends on the machine's timing.
        std::mt19937 random(12345);
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Step 0 lies outside the 1-based steps, so the helper is not stopped at one. It
            // writes 280000 bytes, which gives the kill more time to land inside the save.
            const pid_t pid = spawn_helper(target, 4 * new_size, 'n', 0, true, named);
            ASSERT_GT(pid, 0);
            ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
            ::kill(pid, SIGKILL);
            int status = 0;
            // The helper may have finished before the signal; waitpid collects it either way, so
            // its status is not checked.
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            check_and_reset(4 * new_size);
        }
        // The save goes to a different name in the same folder, which shows that the sweep covers
        // leftovers of other targets too.
        ASSERT_TRUE(save(path("other"), true, "after the kills", posix_file_system()));
        EXPECT_TRUE(temporaries().empty());
    }
}

// A save sweeps the leftovers of dead jobs but never the temporary file of a job still running,
// here another process stopped just before its rename.
TEST_F(AtomicOutputFileTest, ASweepRemovesOnlyTheTemporaryFilesOfDeadJobs) {
    const std::string target = path("theirs");
    test_support::ScriptedFileSystem probe;
    probe.unnamed_files = false;
    // The probe finds the step of the rename for a named, overwriting save, the same settings the
    // helper gets. The target is removed afterwards so that the helper also starts without one.
    ASSERT_TRUE(save(target, true, "probe", probe));
    const auto& steps = probe.operations();
    const std::size_t rename_step =
        static_cast<std::size_t>(std::ranges::find(steps, "rename_replacing") - steps.begin()) + 1;
    fs::remove(target);

    const pid_t pid = spawn_helper(target, 20000, 't', rename_step, true, true);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    // Stopped before its rename, the helper still has its temporary file under its own name, and
    // that is the single entry expected here.
    const std::vector<std::string> running = temporaries();
    ASSERT_EQ(running.size(), 1u);

    // This name has the full shape of a temporary file, six characters between ".output-" and
    // ".part", but no process has it open. The next one shares only the prefix and must survive.
    write_bytes(path(".output-Dead42.part"), "left by a killed job");
    write_bytes(path(".output-notes.txt"), "not ours");
    // The sweep has to work in both modes, since a save with an unnamed file can also meet named
    // leftovers.
    for (const bool unnamed : {true, false}) {
        test_support::ScriptedFileSystem ours;
        ours.unnamed_files = unnamed;
        ASSERT_TRUE(save(path("ours"), true, "ours", ours));
    }
    std::vector<std::string> left = temporaries();
    // Directory order is unspecified, so both lists are sorted before they are compared.
    std::ranges::sort(left);
    std::vector<std::string> kept = {".output-notes.txt", running.front()};
    std::ranges::sort(kept);
    EXPECT_EQ(left, kept);
    EXPECT_FALSE(fs::exists(path(".output-Dead42.part")));
    EXPECT_TRUE(fs::exists(path(running.front())));

    ::kill(pid, SIGCONT);
    // Once continued, the helper can finish its rename only if the sweeps left its temporary file
    // alone; its exit status and the target's bytes confirm that.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_bytes(target), std::string(20000, 't'));
    EXPECT_EQ(read_bytes(path("ours")), "ours");
}

}  // namespace
}  // namespace tarvel::player_kit
