/*
 * Decides by name and file type what counts as a bundle or a module, and picks the module file of
 * a bundle. The name tests and the lookup share one extension list, so a file the walk accepts as
 * a module is also one the lookup can choose. Filesystem errors are taken as "no" and never
 * thrown.
 */
#include "vst3-host-core/bundle/detail/bundle_binary.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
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
    return std::ranges::any_of(module_extensions,
                               [&](std::string_view extension) { return has_extension(path, extension); });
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

// Tries the bundle's own stem with each extension first: Foo.vst3 looks for Foo.vst3, then Foo.so,
// in the architecture folder. Only then does it take whatever module the folder lists first, an
// order the filesystem decides.
std::optional<fs::path> module_in_bundle(const fs::path& bundle) {
    const fs::path architecture = bundle / "Contents" / bundle_architecture_folder;
    std::error_code error;
    if (!fs::is_directory(architecture, error)) return std::nullopt;
    const std::string stem = bundle.stem().string();
    // A path ending in a slash has an empty stem, so it goes straight to the listing.
    if (!stem.empty() && base::is_valid_utf8(stem)) {
        for (const std::string_view extension : module_extensions) {
            const fs::path candidate = architecture / (stem + "." + std::string(extension));
            if (regular_file(candidate)) return candidate;
        }
    }
    return first_module_in(architecture);
}

}  // namespace

bool has_extension(const fs::path& path, std::string_view extension) {
    const std::string dotted = path.filename().extension().string();
    // The length test also protects substr(1), which would throw on an empty string. For "vst3"
    // the dotted text must have 5 characters.
    if (dotted.size() != extension.size() + 1 || !base::is_valid_utf8(dotted)) return false;
    return std::ranges::equal(std::string_view(dotted).substr(1), extension,
                              [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

bool is_bundle_dir(const fs::path& path) {
    std::error_code error;
    return has_extension(path, bundle_extension) && fs::is_directory(path, error);
}

bool is_module_file(const fs::path& path) { return has_module_extension(path) && regular_file(path); }

std::expected<fs::path, Vst3HostError> resolve_bundle_binary(const fs::path& bundle) {
    // A regular file is returned as it is, whatever its extension.
    if (regular_file(bundle)) return bundle;
    std::error_code error;
    if (fs::is_directory(bundle, error)) {
        if (auto module = module_in_bundle(bundle)) return *module;
    }
    return std::unexpected(Vst3HostError(host_error::BundleNotFound{bundle.string()}));
}

}  // namespace tarvel::vst3host
