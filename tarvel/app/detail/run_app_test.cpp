/*
 * Checks how the program answers its arguments, by exit status and by the exact text on both
 * streams. Two tests start the built executable, one with a table of argument lists and one as a
 * copy alone in a folder; each works in a scratch folder named by process id and removes it at the
 * end. The third calls run_app directly, with string streams and a scripted probe_child.
 */
#include "tarvel/app/run_app.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "test-support/player/program_run.hpp"

namespace tarvel::shell {
namespace {

namespace fs = std::filesystem;

// Put together as run_app prints it: display name, newline, app id, space, usage text, newline.
constexpr std::string_view help_text =
    "Tarvel\ncom.morveksoftware.tarvel [--help | --acceptance-smoke --output-dir <directory>]\n";
constexpr std::string_view window_failure = "Tarvel \u2014 x11 not available\n";  // SDL's own text without a display

TEST(Program, ArgumentTable) {
    // A folder of this run's own: the programs' streams pass through files there, and other test
    // programs running at the same time must not read them.
    const fs::path scratch = fs::temp_directory_path() / ("tarvel-program-arguments-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    // Passed only in rows that must be refused, and never created here, so its absence after the
    // loop shows that no refused call made its folder. That check has to precede the removal of
    // scratch, which contains it.
    const std::string dir = (scratch / ("tarvel-never-" + std::to_string(::getpid()))).string();
    struct Case {
        std::vector<std::string> arguments;
        int code;
        std::string_view out;
        std::string_view err;
    };
    // Matching is exact and the first argument decides: "-h x" still prints the help, while
    // "--HELP" and "x --help" return 2.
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
        // The brackets keep an empty argument visible in a failure: the row ending in "" shows as
        // [--acceptance-smoke][--output-dir][].
        std::string shown;
        for (const std::string& a : c.arguments) shown += "[" + a + "]";
        const test_support::ProgramRun ran = test_support::run_program(TARVEL_PROGRAM, c.arguments, scratch);
        EXPECT_EQ(ran.exit_code, c.code) << shown;
        EXPECT_EQ(ran.out, c.out) << shown;
        EXPECT_EQ(ran.err, c.err) << shown;
    }
    EXPECT_FALSE(fs::exists(dir)) << "bad arguments create nothing";
    fs::remove_all(scratch);
}

TEST(Program, WithoutItsWindowProgramTheWindowModeSaysWhichFileIsMissing) {
    // The program alone in a folder: the window mode finds no sibling and runs nothing else.
    const fs::path scratch = fs::temp_directory_path() / ("tarvel-program-alone-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    const fs::path alone = scratch / "tarvel";
    // It must be a real copy: the program finds its sibling through /proc/self/exe, and a symbolic
    // link would resolve to the folder of the original.
    fs::copy_file(TARVEL_PROGRAM, alone);
    const test_support::ProgramRun ran = test_support::run_program(alone.string(), {}, scratch);
    EXPECT_EQ(ran.exit_code, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "Tarvel \u2014 Cannot start the window program " + (scratch / "tarvel-window").string() +
                           ": No such file or directory\n");
    const test_support::ProgramRun help = test_support::run_program(alone.string(), {"--help"}, scratch);
    EXPECT_EQ(help.exit_code, 0) << "the headless modes need no window program";
    EXPECT_EQ(help.out, help_text);
    fs::remove_all(scratch);
}

TEST(RunApp, TheProbeChildModesAreOfferedFirst) {
    std::vector<std::vector<std::string>> offered;
    AppStart start;
    start.probe_child = [&offered](std::span<const std::string> arguments) -> std::optional<int> {
        offered.emplace_back(arguments.begin(), arguments.end());
        if (!arguments.empty() && arguments[0] == "--vst3-probe") return 7;
        return std::nullopt;
    };
    std::ostringstream out, err;
    const std::vector<std::string> probe{"--vst3-probe", "bundle", "module"};
    // The 7 must come back unchanged with nothing written. The help call is recorded in offered as
    // well, which shows that probe_child is asked before an ordinary mode is chosen.
    EXPECT_EQ(run_app(tarvel_identity, probe, start, out, err), 7);
    EXPECT_EQ(out.str() + err.str(), "");
    const std::vector<std::string> help{"--help"};
    EXPECT_EQ(run_app(tarvel_identity, help, start, out, err), 0);
    EXPECT_EQ(offered, (std::vector<std::vector<std::string>>{probe, help}));
}

}  // namespace
}  // namespace tarvel::shell
