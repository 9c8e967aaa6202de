/*
 * Tests the probe from both sides: what the parent makes of children that answer, fail, hang or
 * never start, and what the child program does when called directly. Some cases put a short script
 * in a temporary bundle for a scripted child to act out, others load built fixture plug-ins. Most
 * are tables whose result is flattened to one string, so that a success and an error are compared
 * in the same way.
 */
#include "vst3-host-core/discovery/probe_process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "test-support/vst3-fixtures/probe_children.hpp"
#include "test-support/vst3-fixtures/temp_tree.hpp"
#include "vst3-host-core/discovery/detail/probe_reply.hpp"
#include "vst3-host-core/discovery/probe_child.hpp"

namespace tarvel::vst3host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vst3fixture::fixture_bundle;
using vst3fixture::TempTree;

const ProbeSettings& scripted = vst3fixture::scripted_child;
const ProbeSettings& child = vst3fixture::probe_child;

// A success shows only its class count; the contents of the classes are not compared through this.
std::string outcome(const std::expected<std::vector<PluginDescriptor>, ScanError>& probed) {
    return probed ? fmt::format("{} classes", probed->size()) : probed.error().display();
}

// Spaces after a JSON document are still valid, so the padded reply differs from a normal one in
// size alone. The size must not be below the document's own length, or resize would cut it short.
std::string padded_empty_reply(std::size_t size) {
    std::string reply = R"({"version":1,"result":{"Ok":[]}})";
    reply.resize(size, ' ');
    return reply;
}

TEST(ProbeProcess, ScriptedChildrenGiveTheirExactTexts) {
    struct Case {
        const char* name;
        std::string script;
        std::string text;
    };
    // The cases below edit this text by position and by its first "0123", so a change here can
    // move their edits.
    const std::string one_class =
        R"({"version":1,"result":{"Ok":[{"uid":"0123456789abcdef0123456789abcdef","name":"N","vendor":"V",)"
        R"("version":"1","sub_categories":"Fx","morvek_product_id":null}]}})";
    // The last four characters of one_class are the closing brackets "}]}}", so inserting at
    // size() - 4 puts the extra key inside the class and not in the reply around it. Replacing the
    // first "0123" by "x123" keeps the uid at 32 characters, so the bad digit is the only thing
    // wrong with it.
    const Case cases[] = {
        {"one class", "write\n" + one_class, "1 classes"},
        {"exactly 4 MiB", "write\n" + padded_empty_reply(max_probe_reply_bytes), "0 classes"},
        {"4 MiB and one byte", "write\n" + padded_empty_reply(max_probe_reply_bytes + 1),
         "VST3 scanner reply exceeded 4194304 bytes"},
        {"version 2",
         "write\n"
         R"({"version":2,"result":{"Ok":[]}})",
         "invalid VST3 scanner reply: unsupported version 2"},
        {"duplicate key",
         "write\n"
         R"({"version":1,"result":{"Ok":[]},"version":1})",
         "invalid VST3 scanner reply: duplicate key"},
        {"extra key", "write\n" + std::string(one_class).insert(one_class.size() - 4, R"(,"x":1)"),
         R"(invalid VST3 scanner reply: unknown key "x" in a class)"},
        {"missing key",
         "write\n"
         R"({"version":1})",
         R"(invalid VST3 scanner reply: missing key "result" in the reply)"},
        {"invalid uid", "write\n" + std::string(one_class).replace(one_class.find("0123"), 4, "x123"),
         "invalid VST3 scanner reply: invalid VST3 UID string: x123456789abcdef0123456789abcdef"},
        {"exit 3", "exit 3", "VST3 scanner exited with exit code: 3"},
        {"a signal", "signal 11", "VST3 scanner exited with signal: 11 (SEGV)"},
        {"never exits", "hang", "VST3 scan timed out after 300ms"},
    };
    for (const Case& c : cases) {
        TempTree tree;
        const fs::path bundle = tree.bundle("Scripted.vst3", c.script);
        // Only the hanging script has to run into the timeout, so it alone gets a short one; the
        // others keep the shared setting.
        const ProbeSettings settings = c.script == "hang" ? ProbeSettings{scripted.executable, 300ms} : scripted;
        EXPECT_EQ(outcome(probe_bundle(settings, bundle)), c.text) << c.name;
    }
}

// The brackets balance, so the first reply is complete but has 300 arrays nested inside "Ok". The
// second child exits with 0 and writes nothing: that passes the exit check, and the empty reply
// then fails in the reader. Only the start of the text is compared, which leaves the reader free
// to word the reason.
TEST(ProbeProcess, DeepNestingAndSilentExitAreInvalidReplies) {
    const std::string scripts[] = {
        "write\n"
        R"({"version":1,"result":{"Ok":[)" +
            std::string(300, '[') + std::string(300, ']') + "]}}",
        "exit 0",
    };
    for (const std::string& script : scripts) {
        TempTree tree;
        const std::string text = outcome(probe_bundle(scripted, tree.bundle("S.vst3", script)));
        EXPECT_TRUE(text.starts_with("invalid VST3 scanner reply: ")) << script.substr(0, 40) << ": " << text;
    }
}

TEST(ProbeProcess, FailsBeforeStartingAChild) {
    TempTree tree;
    struct Case {
        const char* name;
        ProbeSettings settings;
        fs::path bundle;
        std::string text;
    };
    // Each case stops one step later than the one before: at the check for an empty path, at the
    // search for the bundle's binary, and at the spawn. The last therefore needs a bundle that
    // exists, so that the missing program is what fails.
    const Case cases[] = {
        {"empty path", scripted, "", "VST3 scanner I/O: cannot make an empty path absolute"},
        {"no bundle", scripted, tree / "Missing.vst3", "VST3 bundle not found at " + (tree / "Missing.vst3").string()},
        {"no executable",
         {tree / "no-such-program", 300ms},
         tree.bundle("B.vst3"),
         fmt::format("could not launch VST3 scanner {}: No such file or directory",
                     (tree / "no-such-program").string())},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(probe_bundle(c.settings, c.bundle)), c.text) << c.name;
    }
}

// Crashes, aborts and hangs in plug-in code stay in the child; this process carries on.
TEST(ProbeProcess, MisbehavingFixturesStayInTheChild) {
    struct Case {
        const char* fixture;
        std::string text;
    };
    // Three kinds of ending are mixed here. A signal is seen by the parent as the child's exit
    // status, an "inspection failed" text was reported by the child itself in a well-formed reply,
    // and "0 classes" is a success. 4097 is one more than the 4096 classes a reply may hold.
    const Case cases[] = {
        {"fixture_entry_crashes", "VST3 scanner exited with signal: 11 (SEGV)"},
        {"fixture_factory_aborts", "VST3 scanner exited with signal: 6 (ABRT)"},
        {"fixture_4097_classes",
         "VST3 factory inspection failed: VST3 factory reported an unsupported class count of 4097"},
        {"fixture_huge_metadata", "VST3 factory inspection failed: VST3 factory metadata exceeds the reply size limit"},
        {"fixture_controllers_only", "0 classes"},
        {"fixture_entry_fails", "VST3 factory inspection failed: failed to load VST3 library " +
                                    vst3fixture::fixture_module_file("fixture_entry_fails").string() +
                                    ": ModuleEntry returned false"},
        {"fixture_gain", "1 classes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(probe_bundle(child, fixture_bundle(c.fixture))), c.text) << c.fixture;
    }
}

// The hanging plug-in started a process of its own; the reap kills the whole group, so nothing
// is left. This process adopts orphans meanwhile, so the killed sleeper can be waited for here.
TEST(ProbeProcess, TimeOutLeavesNoProcessBehind) {
    // Set before the probe starts, because an orphan is handed to its new parent at the moment its
    // old one dies.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempTree tree;
    const fs::path record = tree / "pgid";
    // The spawn passes environ on, which is how the fixture learns where to record its group and
    // its sleeper. The variable is removed right after the probe so that later children do not see
    // it.
    setenv("TARVEL_FIXTURE_PGID_FILE", record.c_str(), 1);
    // A second, so that even a loaded machine gets the child as far as the plug-in's entry.
    const auto probed = probe_bundle({TARVEL_VST3_PROBE_CHILD, 1s}, fixture_bundle("fixture_entry_hangs"));
    unsetenv("TARVEL_FIXTURE_PGID_FILE");
    EXPECT_EQ(outcome(probed), "VST3 scan timed out after 1s");
    // Both stay 0 if the record is missing, and the assertions below then stop the test.
    int group = 0;
    int sleeper = 0;
    std::ifstream(record) >> group >> sleeper;
    // More than a check that the record was written: kill with -1 would address every process it
    // may signal, and with 0 the test's own group.
    ASSERT_GT(group, 1);
    ASSERT_GT(sleeper, 1);
    // A killed process that nobody has waited for still belongs to its group and would make the
    // kill below succeed. waitpid gives 0 while the sleeper is still running, so this waits up to
    // 200 times 10ms, two seconds in all.
    for (int tries = 0; tries < 200 && waitpid(sleeper, nullptr, WNOHANG) == 0; ++tries) {
        std::this_thread::sleep_for(10ms);
    }
    // Cleared so that an ESRCH left by an earlier call cannot satisfy the check below.
    errno = 0;
    // Signal 0 sends nothing and only asks whether the group has a member left.
    EXPECT_EQ(kill(-group, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(ProbeProcess, TimeOutTextsKeepTheirUnit) {
    struct Case {
        std::chrono::nanoseconds duration;
        const char* text;
    };
    const Case cases[] = {{8s, "8s"}, {300ms, "300ms"}, {1500ms, "1.5s"}, {250us, "250µs"}, {7ns, "7ns"}};
    for (const Case& c : cases) EXPECT_EQ(display_duration(c.duration), c.text);
}

// Runs the child program with fd 0 a regular file; returns its exit code.
int run_with_file_as_input(const std::vector<std::string>& arguments, const fs::path& input) {
    // Spawns directly, because run_probe_process would put a pipe on fd 0.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened for writing as well, so a file that is still empty afterwards means the child chose
    // not to write, not that it could not.
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDWR, 0);
    std::vector<std::string> owned{TARVEL_VST3_PROBE_CHILD};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // -1 stands for a failed launch or an end by signal; it cannot be mistaken for an exit code,
    // which lies between 0 and 255.
    if (failed != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProbeChild, ProgramAnswersWithItsExitCodes) {
    const std::string bundle = fixture_bundle("fixture_gain").string();
    const std::string module = vst3fixture::fixture_module_file("fixture_gain").string();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string text;  // the reply, or the error
    };
    // An empty text marks the case whose reply is compared by its beginning only. The last presets
    // value may carry a plus sign, but a minus or trailing letters give exit code 2, as a missing
    // value does. Exit code 64 is for a call that is neither of the two modes.
    const Case cases[] = {
        {"probe",
         {"--vst3-probe", bundle, module},
         R"({"version":1,"result":{"Ok":[{"uid":"5441524c464958544741494e45464658","name":"Fixture Gain",)"
         R"("vendor":"Tarvel Fixtures","version":"1.0.0","sub_categories":"Fx","morvek_product_id":null}]}})"},
        {"two arguments", {"--vst3-probe", bundle}, "VST3 scanner exited with exit code: 2"},
        {"presets +512",
         {"--vst3-presets", fixture_bundle("fixture_instrument").string(),
          vst3fixture::fixture_module_file("fixture_instrument").string(), "5441524C46495854494E535452554D54", "Tarvel",
          "48000", "+512"},
         ""},
        {"presets -512",
         {"--vst3-presets", bundle, module, "5441524c464958544741494e45464658", "Tarvel", "48000", "-512"},
         "VST3 scanner exited with exit code: 2"},
        {"presets 512x",
         {"--vst3-presets", bundle, module, "5441524c464958544741494e45464658", "Tarvel", "48000", "512x"},
         "VST3 scanner exited with exit code: 2"},
        {"presets six values",
         {"--vst3-presets", bundle, module, "5441524c464958544741494e45464658", "Tarvel", "48000"},
         "VST3 scanner exited with exit code: 2"},
        {"not a child call", {"--help"}, "VST3 scanner exited with exit code: 64"},
    };
    for (const Case& c : cases) {
        // The raw reply is compared before any parsing, so key order and the lack of spaces are
        // tested too.
        auto reply = run_probe_process(child, c.arguments);
        const std::string text = reply ? *reply : reply.error().display();
        if (c.text.empty()) {
            EXPECT_TRUE(text.starts_with(R"({"version":1,"result":{"Ok":{"presets":[)")) << c.name << ": " << text;
        } else {
            EXPECT_EQ(text, c.text) << c.name;
        }
    }
    TempTree tree;
    const fs::path input = tree.file("input.txt");
    // The same arguments as the first case, so only the kind of fd 0 differs: the child must
    // refuse a regular file and leave it untouched.
    EXPECT_EQ(run_with_file_as_input({"--vst3-probe", bundle, module}, input), 1);
    EXPECT_EQ(fs::file_size(input), 0u);
}

TEST(ProbeChild, OnlyTheTwoModesAreChildCalls) {
    // nullopt means that the arguments are not meant for a child. A stray byte before the mode's
    // name or extra letters after it must not count as the mode.
    const std::vector<std::vector<std::string>> normal{{}, {"\xff--vst3-probe", "a", "b"}, {"--vst3-probe-x"}, {"-h"}};
    for (const auto& arguments : normal) EXPECT_EQ(run_probe_child(arguments), std::nullopt);
    // From here the mode is recognised, so wrong arguments give an exit code and not nullopt:
    // first too few, then the right number with a malformed byte in the fourth.
    EXPECT_EQ(run_probe_child(std::vector<std::string>{"--vst3-probe", "a"}), probe_exit_bad_arguments);
    EXPECT_EQ(run_probe_child(std::vector<std::string>{"--vst3-presets", "a", "b", "c\xff", "h", "1", "1"}),
              probe_exit_bad_arguments);
}

}  // namespace
}  // namespace tarvel::vst3host
