/*
 * Checks how preset folders follow from environment variables, how a folder scan spends its
 * bounds, and how the background handle publishes, stops and joins. The folder tests lay out real
 * files in a temporary tree and scan on the calling thread, so the report's counters can be
 * compared exactly. The handle tests start threads and rely on a deadline, on stop or on release
 * to reach a known state before they assert.
 */
#include "player-core/hosting/programs/local_program_scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "test-support/vst3-fixtures/temp_tree.hpp"

namespace tarvel::player {
namespace {

using vst3fixture::TempTree;

// The lookup owns its map through the move capture, so it can outlive the caller's argument, as it
// does when a started scan takes it. A name missing from the map gives nullopt, which stands for
// an unset variable.
EnvironmentLookup environment_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        const auto it = values.find(std::string(name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

TEST(CompanionPresetFolder, BaseFromTheProductVariableOnlyWhenAbsolute) {
    struct Case {
        const char* name;
        CompanionKind kind;
        std::map<std::string, std::string> environment;
        std::optional<std::string> folder;
    };
    // The first five rows set two variables each, so a wrong precedence shows up as a wrong path:
    // with "rel/f" and HOME=/home/u, the base becomes /home/u/.local/share.
    const Case cases[] = {
        {"absolute product variable",
         CompanionKind::Fennor,
         {{"FENNOR_DATA_HOME", "/srv/f"}, {"HOME", "/home/u"}},
         "/srv/f/Morvek Software/Fennor/presets"},
        {"relative product variable is ignored",
         CompanionKind::Fennor,
         {{"FENNOR_DATA_HOME", "rel/f"}, {"HOME", "/home/u"}},
         "/home/u/.local/share/Morvek Software/Fennor/presets"},
        {"bass reads its own variable",
         CompanionKind::Gralvo,
         {{"FENNOR_DATA_HOME", "/srv/f"}, {"GRALVO_DATA_HOME", "/srv/g"}},
         "/srv/g/Morvek Software/Gralvo/presets"},
        {"keys use the data home",
         CompanionKind::Nemvar,
         {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}},
         "/x/data/Nemvar/data/presets"},
        {"a relative data home falls back to home",
         CompanionKind::Nemvar,
         {{"XDG_DATA_HOME", "x/data"}, {"HOME", "/home/u"}},
         "/home/u/.local/share/Nemvar/data/presets"},
        {"no home at all", CompanionKind::Nemvar, {}, std::nullopt},
        {"products without presets", CompanionKind::Pirrel, {{"HOME", "/home/u"}}, std::nullopt},
        {"", CompanionKind::Sorvan, {{"HOME", "/home/u"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = companion_preset_folder(c.kind, environment_of(c.environment));
        // Fatal on purpose: were a folder found where none is expected, dereferencing the empty
        // c.folder below would be undefined.
        ASSERT_EQ(folder.has_value(), c.folder.has_value());
        if (folder) {
            EXPECT_EQ(folder->folder, *c.folder);
        }
    }
}

// A file of `size` bytes whose last byte makes its content unique; sparse, so large ones cost no disk.
void sparse_file(const std::filesystem::path& path, std::uint64_t size, std::uint8_t tag) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A fatal failure leaves only this helper, not the test that called it; gtest allows ASSERT
    // here because the function returns void.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    // `size` must be at least 1, since the unsigned `size - 1` would wrap at 0. The rest of the
    // file reads as zeros, so two files of equal size differ only by their tag.
    ASSERT_EQ(::pwrite(fd, &tag, 1, static_cast<off_t>(size - 1)), 1);
    ::close(fd);
}

class ProgramFolderScan : public ::testing::Test {
protected:
    // Only the ending is taken from the lookup, with HOME=/h as a filler; the folder scanned is
    // the one passed in. `kind` must be a product that keeps presets, because the optional is
    // dereferenced unchecked.
    ProgramScanReport scan(CompanionKind kind, const std::filesystem::path& folder) {
        const std::atomic<bool> stop{false};
        return scan_program_folder({folder, companion_preset_folder(kind, environment_of({{"HOME", "/h"}}))->ending},
                                   program_scan_limits(kind), stop);
    }
    // gtest builds a new fixture for each test, so files from one test do not appear in another's
    // counts.
    TempTree tree;
};

TEST_F(ProgramFolderScan, NamesSizesAndDuplicates) {
    const auto folder = tree.folder("presets");
    tree.file("presets/a.fnpreset.json", "one");
    tree.file("presets/B.FNPRESET.JSON", "two");         // ending compared lower-cased
    tree.file("presets/c.fnpreset.json", "one");         // same content as a: counted once
    tree.file("presets/d.fnpreset.json.bak", "three");   // a further suffix: not a preset
    tree.file("presets/e.fnpreset.json", "");            // empty: skipped
    tree.file("presets/f.grpreset.json", "four");        // another product's ending
    tree.folder("presets/g.fnpreset.json");              // a folder: skipped
    sparse_file(folder / "h.fnpreset.json", 524288, 1);  // at the limit: read
    sparse_file(folder / "i.fnpreset.json", 524289, 2);  // one more: skipped
    const auto report = scan(CompanionKind::Fennor, folder);
    // The four are a, B, c and h. The duplicate c still counts as read and adds its 3 bytes,
    // because its digest is known only after reading; unique_digests alone leaves it out.
    EXPECT_EQ(report.files_read, 4u);
    EXPECT_EQ(report.bytes_read, 3u + 3u + 3u + 524288u);
    EXPECT_EQ(report.unique_digests, 3u);
    EXPECT_TRUE(report.programs.empty());
}

TEST_F(ProgramFolderScan, KeysPresetsMayReach32MiBWithinTheTotalBudget) {
    const auto folder = tree.folder("presets");
    for (std::uint8_t i = 0; i < 5; ++i) {
        // 33554432 is exactly the kind's file limit, and the tag `i` keeps the five contents
        // distinct, so no digest is lost to a duplicate.
        sparse_file(folder / (std::to_string(i) + ".mspreset"), 33554432, i);
    }
    sparse_file(folder / "z.mspreset", 33554433, 9);  // above the kind's limit
    const auto report = scan(CompanionKind::Nemvar, folder);
    // Four files spend the 128 MiB; the fifth no longer fits.
    EXPECT_EQ(report.files_read, 4u);
    // 4 * 33554432 = 134217728, so the total may be spent to its last byte.
    EXPECT_EQ(report.bytes_read, 134217728u);
    EXPECT_EQ(report.unique_digests, 4u);
}

TEST_F(ProgramFolderScan, EntryAndFileBoundsComeFirstByName) {
    const auto folder = tree.folder("presets");
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        // Five digits with leading zeros make name order equal number order. The longest result is
        // 27 characters plus the terminator, which fits the 32 bytes.
        std::snprintf(name, sizeof name, "presets/%05d.fnpreset.json", i);
        tree.file(name, std::to_string(i));
    }
    const std::atomic<bool> stop{false};
    ProgramScanLimits limits = program_scan_limits(CompanionKind::Fennor);
    auto report = scan_program_folder({folder, ".fnpreset.json"}, limits, stop);
    // Of 10000 entries 8192 are looked at. Which ones depends on the order the directory yields
    // them, so the test checks counts and not names.
    EXPECT_EQ(report.entries_looked_at, 8192u);
    EXPECT_EQ(report.files_read, 4096u);  // the first 4096 by name of those looked at
    EXPECT_EQ(report.unique_digests, 4096u);
}

TEST_F(ProgramFolderScan, TheFileBoundTakesTheFirstNames) {
    const auto folder = tree.folder("presets");
    // Longer contents under the later names: the bytes read show which files were taken.
    for (const char* name : {"b.fnpreset.json", "a.fnpreset.json", "ab.fnpreset.json", "c.fnpreset.json"}) {
        // The content is as long as the name: 16 bytes for "ab.fnpreset.json", 15 for the three
        // others.
        tree.file(std::string("presets/") + name, std::string(std::strlen(name), 'x'));
    }
    const std::atomic<bool> stop{false};
    ProgramScanLimits limits = program_scan_limits(CompanionKind::Fennor);
    limits.files = 2;
    const auto report = scan_program_folder({folder, ".fnpreset.json"}, limits, stop);
    EXPECT_EQ(report.files_read, 2u);
    // '.' sorts before 'b', so the order is a, ab, b, c. Taking the first two created, b and a,
    // would give 30 bytes instead of 31.
    EXPECT_EQ(report.bytes_read, 15u + 16u);  // "a." then "ab.", in byte order
}

TEST_F(ProgramFolderScan, LinksAndSpecialFilesAreSkippedWithoutBlocking) {
    const auto folder = tree.folder("presets");
    // The target carries the right ending and has content, so being a link is the only reason left
    // to skip it.
    const auto outside = tree.file("outside.fnpreset.json", "linked");
    std::filesystem::create_symlink(outside, folder / "link.fnpreset.json");
    // A plain blocking open of a FIFO for reading waits for a writer. None exists here, so a scan
    // that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((folder / "x.fnpreset.json").c_str(), 0644), 0);
    tree.file("presets/real.fnpreset.json", "real");
    auto report = scan(CompanionKind::Fennor, folder);
    EXPECT_EQ(report.files_read, 1u);
    EXPECT_EQ(report.bytes_read, 4u);

    // A linked folder is not scanned at all.
    std::filesystem::create_directory_symlink(folder, tree / "linked-presets");
    // The link's target still holds a readable preset, so zero entries shows that the link was not
    // followed.
    report = scan(CompanionKind::Fennor, tree / "linked-presets");
    EXPECT_EQ(report.entries_looked_at, 0u);
    EXPECT_EQ(report.files_read, 0u);
    EXPECT_EQ(scan(CompanionKind::Fennor, tree / "missing").files_read, 0u);
}

TEST_F(ProgramFolderScan, StopEndsBeforeTheNextFile) {
    const auto folder = tree.folder("presets");
    tree.file("presets/a.fnpreset.json", "a");
    // Setting the flag before the call makes the outcome independent of timing.
    const std::atomic<bool> stop{true};
    const auto report =
        scan_program_folder({folder, ".fnpreset.json"}, program_scan_limits(CompanionKind::Fennor), stop);
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.files_read, 0u);
}

TEST(LocalProgramScanHandle, FinishesWithAnEmptyListAndJoinsOnRelease) {
    TempTree tree;
    // The path below the root must match what companion_preset_folder builds from
    // FENNOR_DATA_HOME, or the scan would look elsewhere.
    tree.file("Morvek Software/Fennor/presets/a.fnpreset.json", "a");
    auto scan =
        start_local_program_scan(CompanionKind::Fennor, environment_of({{"FENNOR_DATA_HOME", tree.root().string()}}));
    EXPECT_TRUE(scan->thread_started());
    EXPECT_TRUE(scan->placeholder() && scan->placeholder()->empty());
    // The deadline turns a scan that never finishes into a failed assertion below instead of an
    // endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!scan->finished() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(scan->finished());
    // This compares pointers, not contents: both lists are empty, and only a different pointer
    // shows that a result was published.
    EXPECT_NE(scan->programs(), scan->placeholder());
    EXPECT_TRUE(scan->programs()->empty());
    // `running` clears just after the result is stored; stop joins, so it is false afterwards.
    scan->stop();
    EXPECT_FALSE(scan->running());
    // Records that a thread was started, not that one is alive, so it stays true after the join.
    EXPECT_TRUE(scan->thread_started());
}

TEST(LocalProgramScanHandle, ReleasingARunningScanStopsIt) {
    TempTree tree;
    for (int i = 0; i < 200; ++i)
        tree.file("Nemvar/data/presets/" + std::to_string(i) + ".mspreset", std::string(4096, char(i)));
    auto scan =
        start_local_program_scan(CompanionKind::Nemvar, environment_of({{"XDG_DATA_HOME", tree.root().string()}}));
    // The weak pointer does not keep the handle alive. That it expires shows `scan` was the last
    // owner and that the thread holds no share of its own.
    std::weak_ptr<LocalProgramScan> weak = scan;
    scan.reset();  // joins inside: the tree may be removed right after
    EXPECT_TRUE(weak.expired());
}

TEST(LocalProgramScanHandle, AScriptedJobPublishesItsListOnce) {
    const std::vector<LocalProgram> listed{{"Warm", FactoryPatch{"Warm"}}, {"Mine", UserPatch{{7}}}};
    // The job ignores its stop flag, so it returns the whole list even if stop is requested before
    // it begins. `listed` is captured by reference and must outlive the thread.
    auto scan = start_program_scan_job([&](const std::atomic<bool>&) { return listed; });
    scan->stop();  // joins: the job has run
    ASSERT_TRUE(scan->finished());
    EXPECT_EQ(*scan->programs(), listed);

    // A job blocked until stopped: releasing the handle stops and joins it.
    std::atomic<bool> saw_stop{false};
    // `saw_stop` is declared before the handle, so it is still there if an early exit destroys the
    // handle and joins the thread.
    auto blocked = start_program_scan_job([&](const std::atomic<bool>& stop) {
        while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        saw_stop = true;
        return std::vector<LocalProgram>{};
    });
    EXPECT_FALSE(blocked->finished());
    blocked.reset();
    // Release has joined the thread, so the job's store has happened before this read.
    EXPECT_TRUE(saw_stop.load());
}

}  // namespace
}  // namespace tarvel::player
