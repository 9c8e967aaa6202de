#pragma once
// Validated manifests by id. The process-wide registry is built once on first use from the built-in
// catalogue and the compatibility styles and is shared read-only afterwards; band composition also
// keeps small private registries. Look-ups search by text and do not allocate on success.

#include <expected>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "arranger-core/style/assembly/band_settings.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "arranger-core/style/id_and_errors/style_id.hpp"

namespace tarvel::arranger {

// Registered styles (in registration order and by id) and the compatibility styles added at build
// time; no id is held by both maps.
struct StyleRegistry {
    std::vector<StyleId> ids;
    std::map<StyleId, StyleManifest, StyleIdLess> registered;
    std::map<StyleId, StyleManifest, StyleIdLess> compatibility;
};

// The manifest under `id`: registered styles first, then compatibility styles; else UnknownStyleId.
[[nodiscard]] std::expected<std::reference_wrapper<const StyleManifest>, StyleRegistryError> lookup_style(
    const StyleRegistry& registry, std::string_view id);
[[nodiscard]] std::expected<std::reference_wrapper<const StyleManifest>, StyleRegistryError> lookup_style(
    const StyleRegistry& registry, const StyleId& id);

// Validates the manifest, refuses an id either map holds, then appends and inserts it.
[[nodiscard]] std::expected<void, StyleRegistryError> register_style_manifest(StyleRegistry& registry,
                                                                              StyleManifest manifest);

// A new registry of the 54 built-in styles and the compatibility styles whose ids are still free.
[[nodiscard]] StyleRegistry build_style_registry();

// The process-wide registry, built under one-time initialisation on the first call.
[[nodiscard]] const StyleRegistry& global_style_registry();

// Frees the id list and both maps of a private registry.
void drop_style_registry(StyleRegistry& registry);

// The validated manifest a planned section generates with: its captured manifest, else the
// process-wide registry's, and it must carry the section's id.
[[nodiscard]] std::expected<StyleManifest, GenerationError> resolve_section_style_manifest(
    const BandSettings& settings);

// Succeeds when the section's options are valid and its style resolves; keeps nothing.
[[nodiscard]] std::expected<void, GenerationError> prepare_section_style(const BandSettings& settings);

}  // namespace tarvel::arranger
