#pragma once
// The styles the composer's property tests sweep beside the built-in ones, and the bass technique a
// line is admitted with.

#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"

namespace tarvel::arranger::test_styles {

// The styles without a catalog recipe: the compatibility styles of the registry, the family
// styles they are built from, and the two drum programs (neutral, triplet ride) that no family
// picks, on the rock family's settings.
inline std::vector<StyleManifest> engine_path_styles() {
    std::vector<StyleManifest> styles(compatibility_style_manifests().begin(), compatibility_style_manifests().end());
    for (std::uint8_t family = 0; family <= static_cast<std::uint8_t>(StyleFamily::Jazz); ++family) {
        styles.push_back(family_base_manifest(static_cast<StyleFamily>(family)));
    }
    for (const std::uint8_t program : {0, 3}) {
        StyleManifest manifest = family_base_manifest(StyleFamily::Rock);
        manifest.id.text = fmt::format("rock-program-{}", program);
        manifest.engine.styleCodeB = program;
        styles.push_back(std::move(manifest));
    }
    return styles;
}

// A synth bass has no hands to prove; its line is still held to what a finger player can reach.
inline BassTechnique admitted_technique(const StyleManifest& manifest) {
    const BassTechnique technique = manifest.timbre.bassTechnique;
    return technique == BassTechnique::Synth ? BassTechnique::Finger : technique;
}

}  // namespace tarvel::arranger::test_styles
