// The built program on a desktop: a virtual display with a window manager (openbox) and real pointer
// input through the X server (xdotool), as a user drags, resizes, double-clicks and closes it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "tarvel/window/native/screens/x_display.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"

extern char** environ;

namespace tarvel::window {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process with the test's environment changed by `extra` ("NAME=value" sets, a bare "NAME"
// removes), its standard error into a file.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra = {},
            const fs::path& stderr_file = "/dev/null") {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const std::string& change : extra) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
        if (change.size() > name.size()) env.push_back(change);
    }
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> owned = args;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A command's standard output.
std::string output_of(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t got = 0;
    while (started && (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    if (started) ::waitpid(pid, nullptr, 0);
    return out;
}

bool installed(const char* tool) { return !output_of({"sh", "-c", std::string("command -v ") + tool}).empty(); }

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// "xdotool getwindowgeometry --shell" as numbers.
Geometry geometry_of(const std::string& window) {
    std::map<std::string, int> values;
    std::istringstream in(output_of({"xdotool", "getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

// The window's geometry once `done` holds for it, or after five seconds: a loaded machine's program
// and window manager take their time.
Geometry geometry_when(const std::string& window, const std::function<bool(const Geometry&)>& done) {
    Geometry now = geometry_of(window);
    for (int i = 0; i < 50 && !done(now); ++i) {
        std::this_thread::sleep_for(100ms);
        now = geometry_of(window);
    }
    return now;
}

void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    (void)output_of(args);
    std::this_thread::sleep_for(250ms);  // the window manager and the program catch up
}

struct Desktop : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("tarvel-desktop-" + std::to_string(::getpid()));
    pid_t window_manager = -1;
    pid_t program = -1;
    std::string window;

    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
        if (!installed("openbox") || !installed("xdotool") || !installed("xprop"))
            GTEST_SKIP() << "no openbox or xdotool";
        fs::create_directories(dir);
        window_manager = spawn({"openbox", "--sm-disable"});
        std::this_thread::sleep_for(700ms);
        std::vector<std::string> environment{"XDG_DATA_HOME=" + (dir / "data").string(),
                                             "XDG_CONFIG_HOME=" + (dir / "config").string()};
        for (const std::string& change : program_environment()) environment.push_back(change);
        program = spawn({TARVEL_PROGRAM}, environment, dir / "stderr.txt");
        ASSERT_GT(program, 0);
        for (int i = 0; i < 100 && window.empty(); ++i) {
            std::this_thread::sleep_for(100ms);
            std::istringstream found(output_of({"xdotool", "search", "--name", "^Tarvel$"}));
            std::getline(found, window);
        }
        ASSERT_FALSE(window.empty()) << "the window appeared";
        // Past its first frames (fonts bake, the session prepares), as a window a user clicks on.
        std::this_thread::sleep_for(1500ms);
    }
    // What the program's environment has beyond the test's own.
    virtual std::vector<std::string> program_environment() const { return {}; }
    bool running() { return ::waitpid(program, nullptr, WNOHANG) == 0; }
    // zenity's visible dialog, once it shows (empty after ten seconds): its class is also on a
    // client-leader window that is never mapped, and activating that one waits for the window
    // manager in vain while the key goes wherever focus is.
    std::string zenity_dialog() {
        std::string found;
        for (int i = 0; i < 100 && found.empty(); ++i) {
            std::istringstream listed(output_of({"xdotool", "search", "--onlyvisible", "--class", "zenity"}));
            std::getline(listed, found);
            if (found.empty()) std::this_thread::sleep_for(100ms);
        }
        return found;
    }
    void wait_for_no_zenity_dialog() {
        for (int i = 0; i < 50 && !output_of({"xdotool", "search", "--onlyvisible", "--class", "zenity"}).empty();
             ++i) {
            std::this_thread::sleep_for(100ms);
        }
    }
    // The window manager's close (Alt+F4 in openbox).
    void close_window() {
        xdotool({"windowactivate", "--sync", window});
        xdotool({"key", "alt+F4"});
    }
    // New take, under the transport's button: the document then differs from the one started.
    void new_take() {
        const Geometry g = geometry_of(window);
        xdotool({"mousemove", std::to_string(g.x + 530), std::to_string(g.y + 115)});
        xdotool({"click", "1"});
        std::this_thread::sleep_for(1500ms);
    }
    void TearDown() override {
        if (program > 0) {
            ::kill(program, SIGKILL);
            ::waitpid(program, nullptr, 0);
        }
        if (window_manager > 0) {
            ::kill(window_manager, SIGTERM);
            ::waitpid(window_manager, nullptr, 0);
        }
        fs::remove_all(dir);
    }
    // Ends the program with SIGTERM; its exit code.
    int terminate() {
        ::kill(program, SIGTERM);
        int status = 0;
        ::waitpid(program, &status, 0);
        program = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A press at window point (x, y) of a window at `at`, a move to (x + dx, y + dy), a release.
    void press_move_release(const Geometry& at, int x, int y, int dx, int dy) {
        xdotool({"mousemove", std::to_string(at.x + x), std::to_string(at.y + y)});
        xdotool({"mousedown", "1"});
        // An edge hands the press to the window manager, which takes the pointer when it gets to it.
        std::this_thread::sleep_for(500ms);
        xdotool({"mousemove", std::to_string(at.x + x + dx / 2), std::to_string(at.y + y + dy / 2)});
        xdotool({"mousemove", std::to_string(at.x + x + dx), std::to_string(at.y + y + dy)});
        xdotool({"mouseup", "1"});
    }
    // A drag from window point (x, y) by (dx, dy); the geometry once `done` holds for it. A program
    // that takes the press, the moves and the release in one late frame sees no drag at all, as a
    // loaded machine can make it, so a drag that changed nothing is given three chances.
    Geometry drag(int x, int y, int dx, int dy, const std::function<bool(const Geometry&)>& done) {
        const Geometry start = geometry_of(window);
        const auto unchanged = [&](const Geometry& g) {
            return g.x == start.x && g.y == start.y && g.width == start.width && g.height == start.height;
        };
        Geometry now = start;
        for (int attempt = 0; attempt < 3 && unchanged(now); ++attempt) {
            press_move_release(start, x, y, dx, dy);
            now = geometry_when(window, done);
        }
        return now;
    }
    // A double click at window point (x, y); the geometry once its size has changed. A saturated machine can
    // hold the synthetic second click back past the double-click time, where it counts as two single
    // clicks (which do nothing here), so the double click is given three chances.
    Geometry double_click(int x, int y) {
        const Geometry g = geometry_of(window);
        xdotool({"mousemove", std::to_string(g.x + x), std::to_string(g.y + y)});
        const auto resized = [&](const Geometry& seen) { return seen.width != g.width || seen.height != g.height; };
        Geometry now = g;
        for (int attempt = 0; attempt < 3 && !resized(now); ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(500ms);  // the stray clicks never pair with the next
            xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
            now = geometry_when(window, resized);
        }
        return now;
    }
};

TEST_F(Desktop, TheWindowIsUndecoratedWithItsSizeClassAndTitle) {
    const Geometry g = geometry_of(window);
    EXPECT_EQ(g.width, 1080);
    EXPECT_EQ(g.height, 694);
    const std::string props =
        output_of({"xprop", "-id", window, "WM_CLASS", "WM_NAME", "_MOTIF_WM_HINTS", "WM_NORMAL_HINTS"});
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"com.morveksoftware.tarvel\", \"com.morveksoftware.tarvel\""),
              std::string::npos)
        << props;
    EXPECT_NE(props.find("WM_NAME(STRING) = \"Tarvel\""), std::string::npos) << props;
    EXPECT_NE(props.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0"), std::string::npos)
        << "no decorations: " << props;
    EXPECT_NE(props.find("program specified minimum size: 800 by 574"), std::string::npos) << props;
    EXPECT_EQ(terminate(), 0);
    std::ifstream err(dir / "stderr.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), "") << "SIGTERM ends quietly";
}

TEST_F(Desktop, TheBackgroundMovesTheWindowAndAMenuTitleDoesNot) {
    const Geometry before = geometry_of(window);
    const Geometry moved =
        drag(700, 22, 90, 60, [&](const Geometry& g) { return g.x - before.x >= 87 && g.y - before.y >= 57; });
    EXPECT_NEAR(moved.x - before.x, 90, 3);
    EXPECT_NEAR(moved.y - before.y, 60, 3);
    EXPECT_EQ(moved.width, 1080);

    // The File title, after the product mark, the name and the model label.
    press_move_release(moved, 147, 22, 90, 60);
    std::this_thread::sleep_for(1s);
    const Geometry after_title = geometry_of(window);
    EXPECT_EQ(after_title.x, moved.x) << "a menu title never starts a window drag";
    EXPECT_EQ(after_title.y, moved.y);
}

TEST_F(Desktop, AnEdgeResizesButNeverBelowTheMinimum) {
    Geometry g = drag(1077, 691, 60, 40, [](const Geometry& seen) { return seen.width >= 1137 && seen.height >= 731; });
    EXPECT_NEAR(g.width, 1140, 3);
    EXPECT_NEAR(g.height, 734, 3);
    g = drag(g.width - 3, g.height - 3, -600, -400,
             [](const Geometry& seen) { return seen.width <= 800 && seen.height <= 574; });
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 574);
}

TEST_F(Desktop, ADoubleClickOnTheBackgroundMaximizesAndASecondRestores) {
    const Geometry before = geometry_of(window);
    const Geometry maximized = double_click(700, 22);
    ASSERT_GT(maximized.width, before.width);
    EXPECT_GT(maximized.height, before.height);
    const Geometry restored = double_click(700, 22);
    EXPECT_EQ(restored.width, before.width);
    EXPECT_EQ(restored.height, before.height);
}

// The window manager's close (Alt+F4 in openbox) over unsaved edits brings up zenity's question and
// keeps the window; Escape on the question cancels. Back at the saved state, the close quits at once.
TEST_F(Desktop, TheWindowManagersCloseOverUnsavedEditsAsksFirst) {
    if (!installed("zenity")) GTEST_SKIP() << "no zenity";
    new_take();
    close_window();
    const std::string asked = zenity_dialog();
    ASSERT_FALSE(asked.empty()) << "zenity asks about the unsaved take";
    EXPECT_TRUE(running()) << "the window stays while the user is asked";
    xdotool({"windowactivate", "--sync", asked});
    xdotool({"key", "Escape"});
    wait_for_no_zenity_dialog();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(running()) << "a cancelled question keeps the window and its take";

    // Undo brings the document back to the one started: nothing is unsaved, the close quits.
    xdotool({"windowactivate", "--sync", window});
    xdotool({"key", "ctrl+z"});
    std::this_thread::sleep_for(500ms);
    close_window();
    int status = -1;
    for (int i = 0; i < 50 && program > 0; ++i) {
        if (::waitpid(program, &status, WNOHANG) == program) program = -1;
        else std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(program, -1) << "the close quit the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Pixels that differ between two grabs of the same rectangle.
int differing(const ui::Image& a, const ui::Image& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return -1;
    int count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] == b.pixels[i] ? 0 : 1;
    return count;
}

// A user's locale that is not UTF-8, or not there at all.
struct LocaleCase {
    const char* name;
    std::vector<std::string> environment;
};

struct QuestionInLocale : Desktop, ::testing::WithParamInterface<LocaleCase> {
    std::vector<std::string> program_environment() const override {
        std::vector<std::string> changes{"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE", "LANG"};
        for (const std::string& change : GetParam().environment) changes.push_back(change);
        return changes;
    }
};

// zenity's question over unsaved edits shows whatever the user's locale: the window manager's
// close asks, and Escape on the question keeps the window and its take.
TEST_P(QuestionInLocale, TheCloseOverUnsavedEditsAsks) {
    if (!installed("zenity")) GTEST_SKIP() << "no zenity";
    new_take();
    close_window();
    const std::string asked = zenity_dialog();
    ASSERT_FALSE(asked.empty()) << "zenity asks about the unsaved take under " << GetParam().name;
    EXPECT_TRUE(running());
    xdotool({"windowactivate", "--sync", asked});
    xdotool({"key", "Escape"});
    wait_for_no_zenity_dialog();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(running()) << "a cancelled question keeps the window and its take";
    EXPECT_EQ(terminate(), 0);
    std::ifstream err(dir / "stderr.txt");
    const std::string said(std::istreambuf_iterator<char>(err), {});
    EXPECT_EQ(said.find("could not be asked"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Desktop, QuestionInLocale,
                         ::testing::Values(LocaleCase{"C", {"LANG=C"}}, LocaleCase{"none", {}},
                                           LocaleCase{"ungenerated", {"LANG=en_US.UTF-8"}},
                                           LocaleCase{"ungenerated_german", {"LANG=de_DE.UTF-8"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A desktop without zenity: the question cannot be shown.
struct DesktopWithoutZenity : Desktop {
    std::vector<std::string> program_environment() const override { return {"PATH=" + (dir / "empty").string()}; }
};

// When the question about unsaved edits cannot be shown, the window says so and stays; the next
// close of the same edits ends the program, so the window can always be closed.
TEST_F(DesktopWithoutZenity, TheCloseStillEndsTheProgramAfterTellingTheUser) {
    new_take();
    const Geometry g = geometry_of(window);
    const auto status_line = [&] { return grab_window(window, 0, 48, 600, 20); };
    const ui::Image before = status_line();
    close_window();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(running()) << "the first close tells the user instead of closing";
    EXPECT_GT(differing(before, status_line()), 100) << "the status line tells of the question";
    ui::write_png(ui::test_output_folder() / "desktop-question-unavailable.png",
                  grab_window(window, 0, 0, g.width, g.height));
    close_window();
    int status = -1;
    for (int i = 0; i < 50 && program > 0; ++i) {
        if (::waitpid(program, &status, WNOHANG) == program) program = -1;
        else std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(program, -1) << "the second close ended the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream err(dir / "stderr.txt");
    const std::string said(std::istreambuf_iterator<char>(err), {});
    EXPECT_NE(said.find("the question about unsaved edits could not be asked"), std::string::npos) << said;
    EXPECT_EQ(said.find("file job failed"), std::string::npos) << "no file error: " << said;
}

// A press of a mouse's side button, which the page has no use for, and then how the program is ended.
struct SideButtonCase {
    const char* button;
    const char* name;
    bool by_window_manager;   // Alt+F4, else SIGTERM
    bool with_edits = false;  // a new take first, so the close asks
};

struct SideButton : Desktop, ::testing::WithParamInterface<SideButtonCase> {};

// The side button holds nothing: the next click on File shows its menu at once, and the window
// manager's close or a SIGTERM still ends the program, or the close asks about unsaved edits.
TEST_P(SideButton, LeavesTheWindowAnsweringClicksAndTheClose) {
    const SideButtonCase& side = GetParam();
    if (side.with_edits && !installed("zenity")) GTEST_SKIP() << "no zenity";
    if (side.with_edits) new_take();
    const Geometry g = geometry_of(window);
    xdotool({"mousemove", std::to_string(g.x + 540), std::to_string(g.y + 400)});
    xdotool({"click", side.button});
    // The File title under the pointer, its hover drawn, before the click that opens the menu.
    xdotool({"mousemove", std::to_string(g.x + 147), std::to_string(g.y + 22)});
    std::this_thread::sleep_for(300ms);
    constexpr int menu_x = 120, menu_y = 38, menu_w = 260, menu_h = 200;
    const ui::Image closed = grab_window(window, menu_x, menu_y, menu_w, menu_h);
    ASSERT_FALSE(closed.pixels.empty());
    const auto clicked = std::chrono::steady_clock::now();
    click_pointer_button(1);
    ui::Image open = closed;
    while (differing(closed, open) < 2000 && std::chrono::steady_clock::now() - clicked < 3s) {
        open = grab_window(window, menu_x, menu_y, menu_w, menu_h);
    }
    const double latency_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clicked).count();
    ui::write_png(ui::test_output_folder() / fmt::format("desktop-side-button-{}-file-menu.png", side.name), open);
    EXPECT_GE(differing(closed, open), 2000) << "the File menu showed";
    // A held loop waited for the next autosave, seconds away; the printed figure is the latency itself,
    // which a loaded machine stretches, so the bound here is the hold's, not the goal's.
    EXPECT_LT(latency_ms, 1000.0) << "the File menu showed " << latency_ms << " ms after the click";
    std::printf("[ figure ] File menu after side button %s: %.1f ms\n", side.button, latency_ms);

    xdotool({"key", "Escape"});
    xdotool({"mousemove", std::to_string(g.x + 540), std::to_string(g.y + 400)});
    xdotool({"click", side.button});
    const auto asked_to_end = std::chrono::steady_clock::now();
    if (side.with_edits) {
        (void)output_of({"xdotool", "key", "alt+F4"});
        const std::string asked = zenity_dialog();
        ASSERT_FALSE(asked.empty()) << "the close asks about the unsaved take";
        EXPECT_TRUE(running());
        xdotool({"windowactivate", "--sync", asked});
        xdotool({"key", "Escape"});
        wait_for_no_zenity_dialog();
        return;
    }
    if (side.by_window_manager) {
        (void)output_of({"xdotool", "key", "alt+F4"});
    } else {
        ::kill(program, SIGTERM);
    }
    int status = -1;
    while (program > 0 && std::chrono::steady_clock::now() - asked_to_end < 3s) {
        if (::waitpid(program, &status, WNOHANG) == program) program = -1;
        else std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(program, -1) << "the program ended";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

INSTANTIATE_TEST_SUITE_P(Desktop, SideButton,
                         ::testing::Values(SideButtonCase{"8", "back", true}, SideButtonCase{"9", "forward", true},
                                           SideButtonCase{"9", "forward_term", false},
                                           SideButtonCase{"8", "back_with_edits", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvel::window
