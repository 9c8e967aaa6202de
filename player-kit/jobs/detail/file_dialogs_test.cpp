/*
 * Exercises the dialogs made by make_zenity_dialogs through their real child-process path, with no
 * zenity installed or screen needed. One test clears both display variables and expects an error
 * before any child is started. The other puts a shell script named zenity first on PATH and checks
 * how its exit status and output become an answer. The environment belongs to the whole process,
 * so small scope objects change it for one test.
 */
#include "player-kit/jobs/file_dialogs.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tarvel::player_kit {
namespace {

// Restores an environment variable when the test ends.
class ScopedUnset {
public:
    explicit ScopedUnset(const char* name) : name_(name) {
        // Copied into a string, because the pointer from getenv may not survive the unsetenv
        // below.
        if (const char* value = std::getenv(name)) saved_ = value;
        ::unsetenv(name);
    }
    ~ScopedUnset() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(ZenityDialogs, NoDisplayIsAnErrorNotADismissal) {
    ScopedUnset x11("DISPLAY");
    ScopedUnset wayland("WAYLAND_DISPLAY");
    auto dialogs = make_zenity_dialogs();
    DialogRequest request;
    file_dialog_set_title(request, "Tarvel");
    file_dialog_add_filter(request, "zavo", {"zavo"});
    const DialogAnswer picked = dialogs->pick_file(request);
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error(), "file dialogs need a display");
    EXPECT_FALSE(dialogs->save_file(request));
}

// Sets an environment variable for the test's length.
class ScopedSet {
public:
    // unset_ is built first and so saves the old value before setenv replaces it.
    ScopedSet(const char* name, const std::string& value) : unset_(name) { ::setenv(name, value.c_str(), 1); }

private:
    ScopedUnset unset_;
};

// A stand-in zenity first on PATH: it records its arguments, one a line, prints `out` and exits with
// `status`, as zenity does for each button of the question.
struct StandInZenity : ::testing::Test {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarvel-zenity-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void answer(int status, const std::string& out) {
        std::ofstream script(dir / "zenity");
        // Each run truncates the arguments file, so it holds the latest call. `out` goes between
        // single quotes and must not contain an ASCII apostrophe; the curly one in the discard
        // label is fine.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "arguments").string()
               << "'\nprintf '%s' '" << out << "'\nexit " << status << "\n";
        // Closed before anyone runs it: the text must be flushed, and executing a file still open
        // for writing can fail.
        script.close();
        std::filesystem::permissions(dir / "zenity", std::filesystem::perms::owner_all);
    }
    std::string arguments() const {
        std::ifstream in(dir / "arguments");
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(StandInZenity, TheQuestionsButtonsAreSaveDiscardAndCancel) {
    const UnsavedQuestion question{.title = "Tarvel",
                                   .text = "Unsaved & changed",
                                   .save_label = "Save",
                                   .discard_label = "Don\u2019t save",
                                   .cancel_label = "Cancel"};
    struct Case {
        const char* name;
        int status;
        std::string out;
        UnsavedAnswer answer;
    };
    const Case cases[] = {
        {"the OK button saves", 0, "", UnsavedChoice::save},
        {"the extra button discards", 1, "Don\u2019t save\n", UnsavedChoice::discard},
        {"Cancel or the window's close cancels", 1, "", UnsavedChoice::cancel},
        {"a timeout or a crash is no answer", 5, "", std::unexpected(std::string("the question failed with status 5"))},
    };
    // The old PATH is read while the argument is built, before the constructor unsets it.
    const ScopedSet path("PATH", dir.string() + ":" + std::getenv("PATH"));
    const ScopedSet display("DISPLAY", ":4242");
    auto dialogs = make_zenity_dialogs();
    for (const Case& c : cases) {
        answer(c.status, c.out);
        EXPECT_EQ(dialogs->ask_unsaved(question), c.answer) << c.name;
    }
    // These are the last case's arguments; "$@" leaves out the program name. The "&" arrives
    // unescaped, which fits --no-markup.
    EXPECT_EQ(arguments(),
              "--question\n--no-markup\n--title=Tarvel\n--text=Unsaved & changed\n--ok-label=Save\n"
              "--cancel-label=Cancel\n--extra-button=Don\u2019t save\n");
}

}  // namespace
}  // namespace tarvel::player_kit
