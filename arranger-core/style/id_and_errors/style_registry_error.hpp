#pragma once
// The error of style ids, manifests and the style registry. Its texts are user-visible and fixed;
// the generation engine passes them on unchanged inside GenerationError::Style.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvel::arranger {

// The newest manifest and timbre schema versions this build reads.
inline constexpr std::uint32_t supported_manifest_schema = 2;
inline constexpr std::uint32_t supported_timbre_schema = 1;

// One style failure. `text` is the payload of the text variants (the id or the message); `found`
// and `supported` are read by the two schema-version variants only.
struct StyleRegistryError {
    enum class Kind : std::uint8_t {
        InvalidStyleId,
        UnsupportedSchemaVersion,
        UnsupportedTimbreSchemaVersion,
        InvalidManifest,
        DuplicateStyleId,
        UnknownStyleId,
        InvalidJson,
    };
    Kind kind = Kind::InvalidManifest;
    std::string text;
    std::uint32_t found = 0;
    std::uint32_t supported = 0;

    bool operator==(const StyleRegistryError&) const = default;
};

// One constructor per variant; the schema variants fill in the supported version.
[[nodiscard]] StyleRegistryError invalid_style_id_error(std::string_view text);
[[nodiscard]] StyleRegistryError unsupported_schema_version_error(std::uint32_t found);
[[nodiscard]] StyleRegistryError unsupported_timbre_schema_version_error(std::uint32_t found);
[[nodiscard]] StyleRegistryError invalid_manifest_error(std::string message);
[[nodiscard]] StyleRegistryError duplicate_style_id_error(std::string_view id);
[[nodiscard]] StyleRegistryError unknown_style_id_error(std::string_view id);
[[nodiscard]] StyleRegistryError invalid_json_error(std::string message);

// The display text, e.g. "unknown style id `polka`".
[[nodiscard]] std::string format_style_registry_error(const StyleRegistryError& error);
[[nodiscard]] std::string to_string(const StyleRegistryError& error);

// The variant name with its payload: "UnsupportedSchemaVersion { found: 3, supported: 2 }",
// "UnknownStyleId(\"polka\")".
[[nodiscard]] std::string debug_text(const StyleRegistryError& error);

}  // namespace tarvel::arranger
