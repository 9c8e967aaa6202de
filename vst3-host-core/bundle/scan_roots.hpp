#pragma once
// Where VST3 bundles are looked for: the folders named by the environment, the usual Linux VST3
// folders and the "plugins" folder beside the program. Nothing here checks that a root exists.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::vst3host {

// What the roots depend on, read once from the process (or given by a test).
struct ScanEnvironment {
    std::optional<std::string> local_app_data{};
    std::optional<std::string> common_program_files{};
    std::optional<std::string> home{};
    std::optional<std::filesystem::path> executable{};
};

// The running process's environment variables and its executable's path (/proc/self/exe).
[[nodiscard]] ScanEnvironment current_scan_environment();

// The roots in search order. An environment value that is empty or relative adds no root: using it
// would walk, and load code from, folders relative to the working directory.
[[nodiscard]] std::vector<std::filesystem::path> scan_roots_for(const ScanEnvironment& environment);
[[nodiscard]] std::vector<std::filesystem::path> vst3_scan_roots();

// "<folder of the executable>/plugins/<name>.vst3"; none when the executable path is unknown.
[[nodiscard]] std::optional<std::filesystem::path> bundle_beside_executable(const std::string& name);

}  // namespace tarvel::vst3host
