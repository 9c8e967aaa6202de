#pragma once
// Recognising VST3 bundles and module files on disk, and finding the module file inside a bundle.
// On Linux a bundle is "Name.vst3/Contents/x86_64-linux/Name.so"; a path that already names a file
// is its own module.

#include <array>
#include <expected>
#include <filesystem>
#include <string_view>

#include "vst3-host-core/error.hpp"

namespace tarvel::vst3host {

inline constexpr std::string_view bundle_architecture_folder = "x86_64-linux";
inline constexpr std::string_view bundle_extension = "vst3";
// Module file extensions in the order a bundle's candidates are tried.
inline constexpr std::array<std::string_view, 2> module_extensions{"vst3", "so"};

// Whether the final component's extension (after its last dot; a leading dot alone starts no
// extension) is valid UTF-8 and equals `extension` ignoring ASCII case.
[[nodiscard]] bool has_extension(const std::filesystem::path& path, std::string_view extension);

// A folder (links followed) whose extension is "vst3" in any ASCII case.
[[nodiscard]] bool is_bundle_dir(const std::filesystem::path& path);
// A regular file (links followed) whose extension is one of the module extensions.
[[nodiscard]] bool is_module_file(const std::filesystem::path& path);

// The module file of a bundle, or `BundleNotFound` carrying the path as given.
[[nodiscard]] std::expected<std::filesystem::path, Vst3HostError> resolve_bundle_binary(
    const std::filesystem::path& bundle);

}  // namespace tarvel::vst3host
