#pragma once
// Runs a built program as a user would from a terminal without a display: an argument vector (no
// shell), nothing on standard input, both output streams captured whole.

#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::test_support {

struct ProgramRun {
    int exit_code = -1;  // -1 when the program could not start or ended by a signal
    std::string out;
    std::string err;
};

// Runs `program` with `arguments`, DISPLAY and WAYLAND_DISPLAY removed from the environment; the
// streams pass through files in `scratch`.
[[nodiscard]] ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& scratch);

// A file's bytes; empty when it cannot be read.
[[nodiscard]] std::string read_file_bytes(const std::filesystem::path& path);

}  // namespace tarvel::test_support
