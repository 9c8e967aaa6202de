#pragma once
// The part of one section's band settings that section style resolution reads: the style id text,
// the manifest the section was planned with (when it captured one) and its generation options.
// Band composition owns the full record; these are its first fields.

#include <optional>
#include <string>

#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/options/generation_options.hpp"

namespace tarvel::arranger {

struct BandSettings {
    std::string style_id;
    std::optional<StyleManifest> captured_manifest;
    GenerationOptions options;

    bool operator==(const BandSettings&) const = default;
};

}  // namespace tarvel::arranger
