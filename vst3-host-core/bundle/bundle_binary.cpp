/*
 * Turns a plug-in path into the module file to load. A plain file is taken as it is; a folder is
 * searched below Contents for this architecture, first for a module named like the bundle, then
 * for whichever module is listed first.
 */
#include "vst3-host-core/bundle/bundle_binary.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "base-core/text.hpp"

namespace tarvel::vst3host {
namespace {

namespace fs = std::filesystem;

bool regular_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool has_module_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (extension.empty()) return false;
    // The extension includes its dot, while module_extension does not.
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == module_extension;
}

// The first module file the folder lists; unreadable entries are skipped.
std::optional<fs::path> first_module_in(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        if (has_module_extension(it->path()) && regular_file(it->path())) return it->path();
    }
    return std::nullopt;
}

std::optional<fs::path> module_in_bundle(const fs::path& bundle) {
    const fs::path architecture = bundle / "Contents" / bundle_architecture_folder;
    std::error_code error;
    if (!fs::is_directory(architecture, error)) return std::nullopt;
    const std::string stem = bundle.stem().string();
    if (!stem.empty() && base::is_valid_utf8(stem)) {
        // Appended rather than replaced, so the stem "My.Synth" keeps its ".Synth" part.
        const fs::path candidate = architecture / (stem + "." + module_extension);
        if (regular_file(candidate)) return candidate;
    }
    return first_module_in(architecture);
}

}  // namespace

std::expected<fs::path, Vst3HostError> resolve_bundle_binary(const fs::path& bundle) {
    if (regular_file(bundle)) return bundle;
    std::error_code error;
    if (fs::is_directory(bundle, error)) {
        if (auto module = module_in_bundle(bundle)) return *module;
    }
    // Reached for a missing path and for a folder without a module alike.
    return std::unexpected(Vst3HostError(host_error::BundleNotFound{bundle.string()}));
}

}  // namespace tarvel::vst3host
