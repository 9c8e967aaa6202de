/*
 * Checks the choice of folder from a made-up environment, then writing and reading back on the
 * real disk in a temporary folder. The failure test swaps in a scripted file system, first to
 * record the steps of a successful write and then to break one of them. Each disk test owns its
 * folder, which is removed before and after it.
 */
#include "tarvel/window/client/memory_store.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <map>

#include "test-support/files/scripted_file_system.hpp"

namespace tarvel::window {
namespace {

// The map is moved into the returned function, so the environment outlives the argument. A name
// not in the map gives an empty string, as process_environment does for an unset variable.
Environment env_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) {
        auto it = values.find(std::string(name));
        return it == values.end() ? std::string() : it->second;
    };
}

TEST(MemoryFolder, DataHomeThenHomeAndNeverARelativePath) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {"data home", {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/com.example.app/data"},
        {"home when unset", {{"HOME", "/home/u"}}, "/home/u/.local/share/com.example.app/data"},
        {"relative data home ignored",
         {{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}},
         "/home/u/.local/share/com.example.app/data"},
        {"no usable home", {{"HOME", "rel"}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(memory_folder("com.example.app", env_of(c.env)), c.expected) << c.name;
}

struct TempFolder {
    // The process id and test name keep parallel runs and different tests apart. current_test_info
    // is null outside a running test, so create this only inside a test body.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tarvel-window-memory-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left behind after a crash.
    TempFolder() { std::filesystem::remove_all(path); }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

TEST(SavedMemory, WrittenTextsComeBackAndAMissingFolderReadsEmpty) {
    TempFolder temp;
    const std::filesystem::path folder = temp.path / "app" / "data";
    // Neither the folder nor its parent exists yet; the write below has to create both levels.
    EXPECT_EQ(read_saved_memory(folder), SavedMemory{});
    const SavedMemory saved{"[Window][Debug]\nPos=60,60\n", "12 text fr\n"};
    ASSERT_TRUE(write_saved_memory(folder, saved));
    EXPECT_EQ(read_saved_memory(folder), saved);
    ASSERT_TRUE(write_saved_memory(folder, SavedMemory{"", "3 integer 5\n"}));
    EXPECT_EQ(read_saved_memory(folder).kit_memory, "3 integer 5\n");
}

TEST(SavedMemory, AFolderInPlaceOfAFileReadsEmpty) {
    TempFolder temp;
    // Puts a directory where the second file belongs, so the path exists but is not a regular
    // file.
    std::filesystem::create_directories(temp.path / "memory.txt");
    EXPECT_EQ(read_saved_memory(temp.path).kit_memory, "");
}

TEST(SavedMemory, AFailedWriteKeepsTheLastCompleteCopy) {
    TempFolder temp;
    ASSERT_TRUE(write_saved_memory(temp.path, SavedMemory{"a", "old\n"}));
    // The step at which the first file would be renamed into place fails.
    test_support::ScriptedFileSystem recording;
    // Repeats the write over existing files, so the recorded steps match those of the failing run
    // below.
    ASSERT_TRUE(write_saved_memory(temp.path, SavedMemory{"a", "old\n"}, recording));
    const auto& ops = recording.operations();
    // The first rename belongs to the settings file, because write_saved_memory replaces that one
    // first.
    const auto rename = std::find(ops.begin(), ops.end(), "rename_replacing");
    ASSERT_NE(rename, ops.end());
    test_support::ScriptedFileSystem failing;
    // Turns the zero-based index into a step counted from 1: a rename at index 4 is step 5.
    failing.fail_at(static_cast<std::size_t>(rename - ops.begin()) + 1);
    EXPECT_FALSE(write_saved_memory(temp.path, SavedMemory{"b", "new\n"}, failing));
    // The text "b" was never renamed into place, so the earlier "a" must still be read.
    EXPECT_EQ(read_saved_memory(temp.path).toolkit_settings, "a");
}

}  // namespace
}  // namespace tarvel::window
