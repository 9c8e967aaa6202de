/*
 * Works out which folders to search for bundles. Reading the process environment is kept apart
 * from building the list, so the list depends only on the values passed in. Nothing here checks
 * that a folder exists; the walk treats a missing root as empty.
 */
#include "vst3-host-core/bundle/scan_roots.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

namespace tarvel::vst3host {
namespace {

namespace fs = std::filesystem;

// Copies the text at once, because later changes to the environment can invalidate getenv's
// pointer.
std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// The value as a folder, when it is an absolute path.
std::optional<fs::path> absolute_folder(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    fs::path folder(*value);
    // A relative value would make the root depend on the working directory, so it is dropped.
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
}

std::optional<fs::path> executable_folder(const std::optional<fs::path>& executable) {
    if (!executable || !executable->has_parent_path()) return std::nullopt;
    return executable->parent_path();
}

}  // namespace

ScanEnvironment current_scan_environment() {
    ScanEnvironment environment{
        .local_app_data = environment_value("LOCALAPPDATA"),
        .common_program_files = environment_value("COMMONPROGRAMFILES"),
        .home = environment_value("HOME"),
    };
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the executable stays unset and the plugins folder drops out of
    // the list.
    if (!error) environment.executable = std::move(executable);
    return environment;
}

// Callers get a fixed order: environment folders, system folders, then the one beside the
// executable. A home of "/home/u" gives "/home/u/.vst3".
std::vector<fs::path> scan_roots_for(const ScanEnvironment& environment) {
    std::vector<fs::path> roots;
    if (auto folder = absolute_folder(environment.local_app_data))
        roots.push_back(*folder / "Programs" / "Common" / "VST3");
    if (auto folder = absolute_folder(environment.common_program_files)) roots.push_back(*folder / "VST3");
    if (auto folder = absolute_folder(environment.home)) roots.push_back(*folder / ".vst3");
    roots.emplace_back("/usr/lib/vst3");
    roots.emplace_back("/usr/local/lib/vst3");
    if (auto folder = executable_folder(environment.executable)) roots.push_back(*folder / "plugins");
    return roots;
}

std::vector<fs::path> vst3_scan_roots() { return scan_roots_for(current_scan_environment()); }

std::optional<fs::path> bundle_beside_executable(const std::string& name) {
    auto folder = executable_folder(current_scan_environment().executable);
    if (!folder) return std::nullopt;
    return *folder / "plugins" / fmt::format("{}.vst3", name);
}

}  // namespace tarvel::vst3host
