/*
 * Tests the command line at two levels. The argument table starts the built program as a child
 * process for each case and compares the exit code and both output streams exactly. The second
 * test calls run_app in this process with string streams and a recording probe function, which
 * shows what was offered and in which order. The child runs must follow one another, because they
 * reuse the same two capture files.
 */
#include "tarvel/app/run_app.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace tarvel::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view help_text =
    "Tarvel\ncom.morveksoftware.tarvel [--help | --acceptance-smoke --output-dir <directory>]\n";
constexpr std::string_view window_failure =
    "Tarvel \u2014 No window shell in this build; run --help for the headless modes\n";

// The code stays -1 when the child could not be started or did not exit normally, so it cannot be
// mistaken for an exit code, which is 0 to 255.
struct Ran {
    int code = -1;
    std::string out;
    std::string err;
};

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the built program with the arguments (no shell), its streams captured into files.
Ran run_program(const std::vector<std::string>& arguments) {
    // The process id keeps test processes that run at the same time from writing into each other's
    // files.
    const fs::path base = fs::temp_directory_path() / ("tarvel-program-" + std::to_string(::getpid()));
    const std::string out_path = base.string() + ".out", err_path = base.string() + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(TARVEL_PROGRAM)};
    // The pointers borrow the strings' own buffers, so the arguments must stay unchanged until the
    // spawn; the null pointer pushed last ends the list.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    Ran ran;
    if (posix_spawn(&pid, TARVEL_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
        // The wait comes before the files are read, since the child may write to them until it
        // exits.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ran.out = read_all(out_path);
    ran.err = read_all(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return ran;
}

TEST(Program, ArgumentTable) {
    // The path is only named here and not created, so finding it at the end would mean that a
    // rejected argument list had still made its output folder.
    const std::string dir = (fs::temp_directory_path() / ("tarvel-never-" + std::to_string(::getpid()))).string();
    struct Case {
        std::vector<std::string> arguments;
        int code;
        std::string_view out;
        std::string_view err;
    };
    const Case cases[] = {
        {{}, 1, "", window_failure},
        {{"-h", "x"}, 0, help_text, ""},
        {{"--help"}, 0, help_text, ""},
        {{"--HELP"}, 2, "", ""},
        {{"--version"}, 2, "", ""},
        {{"--acceptance-smoke"}, 2, "", ""},
        {{"--acceptance-smoke", "--output-dir"}, 2, "", ""},
        {{"--acceptance-smoke", "--output-dir", ""}, 2, "", ""},
        {{"--acceptance-smoke", "--output-dir", dir, "x"}, 2, "", ""},
        {{"--acceptance-smoke", "--output-dir=" + dir}, 2, "", ""},
        {{"--acceptance-smoke", "-o", dir}, 2, "", ""},
        {{"--vst3-probe", "a", "b"}, 1, "", ""},  // a child call without the parent's reply pipe
        {{"--vst3-probe", "a"}, 2, "", ""},
        {{"x", "--help"}, 2, "", ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += "[" + a + "]";
        const Ran ran = run_program(c.arguments);
        EXPECT_EQ(ran.code, c.code) << shown;
        EXPECT_EQ(ran.out, c.out) << shown;
        EXPECT_EQ(ran.err, c.err) << shown;
    }
    EXPECT_FALSE(fs::exists(dir)) << "bad arguments create nothing";
}

TEST(RunApp, TheProbeChildModesAreOfferedFirst) {
    std::vector<std::vector<std::string>> offered;
    AppStart start;
    start.probe_child = [&offered](std::span<const std::string> arguments) -> std::optional<int> {
        offered.emplace_back(arguments.begin(), arguments.end());
        // Only this first argument is claimed; for the rest, the empty result hands the list back
        // to run_app.
        if (!arguments.empty() && arguments[0] == "--vst3-probe") return 7;
        return std::nullopt;
    };
    std::ostringstream out, err;
    const std::vector<std::string> probe{"--vst3-probe", "bundle", "module"};
    // 7 is none of the codes the table above expects (0, 1 and 2), so it can be traced to the
    // probe function.
    EXPECT_EQ(run_app(tarvel_identity, probe, start, out, err), 7);
    EXPECT_EQ(out.str() + err.str(), "");
    const std::vector<std::string> help{"--help"};
    EXPECT_EQ(run_app(tarvel_identity, help, start, out, err), 0);
    EXPECT_EQ(offered, (std::vector<std::vector<std::string>>{probe, help}));
}

}  // namespace
}  // namespace tarvel::shell
