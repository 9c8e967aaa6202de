#pragma once
// The maker's bundle file "Contents/Resources/build.json", which names the product a bundle belongs
// to. Only its "schema" and "product" keys matter; anything unreadable or foreign counts as absent.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::vst3host {

inline constexpr std::string_view bundle_build_schema = "morvek.vst3-bundle.v1";

// The "product" text when the file is there, is UTF-8 JSON, and carries the expected schema.
[[nodiscard]] std::optional<std::string> read_bundle_build_info(const std::filesystem::path& bundle);

}  // namespace tarvel::vst3host
