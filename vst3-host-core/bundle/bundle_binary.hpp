#pragma once
// Finding the module file inside a VST3 bundle. On Linux a bundle is
// "Name.vst3/Contents/x86_64-linux/Name.so"; a path that already names a file is its own module.

#include <expected>
#include <filesystem>

#include "vst3-host-core/error.hpp"

namespace tarvel::vst3host {

inline constexpr const char* bundle_architecture_folder = "x86_64-linux";
inline constexpr const char* module_extension = "so";

// The module file of a bundle, or `BundleNotFound` carrying the path as given.
[[nodiscard]] std::expected<std::filesystem::path, Vst3HostError> resolve_bundle_binary(
    const std::filesystem::path& bundle);

}  // namespace tarvel::vst3host
