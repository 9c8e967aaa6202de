/*
 * Runs a program to its end with its output streams redirected to two scratch files, then reads
 * both into the result and deletes them. The file names are fixed, so runs that overlap need
 * scratch directories of their own.
 */
#include "test-support/player/program_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string_view>

extern char** environ;

namespace tarvel::test_support {

std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& scratch) {
    const std::string out_path = (scratch / "program.stdout").string();
    const std::string err_path = (scratch / "program.stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The "=" ties each prefix to the whole variable name, so one called DISPLAY_MODE would
        // stay.
        if (!text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=")) environment.emplace_back(text);
    }
    // Pointers are taken only once `environment` is complete, because a growing vector moves its
    // strings and could leave them dangling.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_texts{program};
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argv_texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    ProgramRun ran;
    pid_t pid = 0;
    // posix_spawn does not search PATH, so `program` must be a path. When the spawn fails,
    // exit_code keeps its -1.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ran.out = read_file_bytes(out_path);
    ran.err = read_file_bytes(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return ran;
}

}  // namespace tarvel::test_support
