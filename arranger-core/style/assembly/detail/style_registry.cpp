/*
 * Holds style manifests in two maps and turns a section's settings into one checked manifest. The
 * build registers the built-ins first, then adds compatibility styles whose ids are still free,
 * and look-ups try the two maps in that order. Section resolution uses the manifest captured in
 * the settings, or else a copy from the global registry. Failures travel back as values, except
 * during the build, where a bad manifest is an invariant failure.
 */
#include "arranger-core/style/assembly/style_registry.hpp"

#include <utility>

#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

using ManifestRef = std::reference_wrapper<const StyleManifest>;

GenerationError style_error(StyleRegistryError error) {
    return GenerationError{GenerationError::Style{std::move(error)}};
}

}  // namespace

// The result refers to the manifest inside the registry, so it must not be used after that entry
// is dropped.
std::expected<ManifestRef, StyleRegistryError> lookup_style(const StyleRegistry& registry, std::string_view id) {
    if (auto found = registry.registered.find(id); found != registry.registered.end()) {
        return std::cref(found->second);
    }
    if (auto found = registry.compatibility.find(id); found != registry.compatibility.end()) {
        return std::cref(found->second);
    }
    return std::unexpected(unknown_style_id_error(id));
}

std::expected<ManifestRef, StyleRegistryError> lookup_style(const StyleRegistry& registry, const StyleId& id) {
    return lookup_style(registry, id.view());
}

// Both checks run before the first change, so a refused manifest leaves the registry as it was. An
// id held by a compatibility style also counts as taken.
std::expected<void, StyleRegistryError> register_style_manifest(StyleRegistry& registry, StyleManifest manifest) {
    if (auto valid = validate_style_manifest(manifest); !valid) return valid;
    const std::string_view id = manifest.id.view();
    if (registry.registered.contains(id) || registry.compatibility.contains(id)) {
        return std::unexpected(duplicate_style_id_error(id));
    }
    registry.ids.push_back(manifest.id);
    // The key is a copy of its own, because the manifest is moved from, id included, in the same
    // call.
    StyleId key = manifest.id;
    registry.registered.emplace(std::move(key), std::move(manifest));
    return {};
}

StyleRegistry build_style_registry() {
    StyleRegistry registry;
    for (const StyleManifest& manifest : builtin_style_manifests()) {
        if (!register_style_manifest(registry, manifest)) {
            base::invariant_failure("built-in style manifests must remain valid and unique");
        }
    }
    for (const StyleManifest& manifest : compatibility_style_manifests()) {
        // Compatibility styles bypass register_style_manifest, so they never enter ids, and one
        // whose id is already registered is skipped.
        if (registry.registered.contains(manifest.id.view())) continue;
        if (!validate_style_manifest(manifest)) {
            base::invariant_failure("compatibility manifests must remain valid");
        }
        registry.compatibility.insert_or_assign(manifest.id, manifest);
    }
    return registry;
}

const StyleRegistry& global_style_registry() {
    // A function-local static: the first caller builds, concurrent first callers wait for it.
    static const StyleRegistry registry = build_style_registry();
    return registry;
}

void drop_style_registry(StyleRegistry& registry) {
    registry.ids.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory back.
    registry.ids.shrink_to_fit();
    registry.registered.clear();
    registry.compatibility.clear();
}

std::expected<StyleManifest, GenerationError> resolve_section_style_manifest(const BandSettings& settings) {
    if (auto id = validate_style_id(settings.style_id); !id) return std::unexpected(style_error(id.error()));
    StyleManifest manifest;
    // A captured manifest is used without consulting the registry, so its id need not be
    // registered.
    if (settings.captured_manifest) {
        manifest = *settings.captured_manifest;
    } else {
        auto found = lookup_style(global_style_registry(), settings.style_id);
        if (!found) return std::unexpected(style_error(std::move(found.error())));
        manifest = found->get();
    }
    if (auto valid = validate_style_manifest(manifest); !valid) {
        return std::unexpected(style_error(std::move(valid.error())));
    }
    // Catches a captured manifest that belongs to another style, such as "rock" captured under the
    // style id "pop".
    if (manifest.id.text != settings.style_id) {
        return std::unexpected(message_error("section style identity must match its captured manifest"));
    }
    return manifest;
}

// Options are checked first, so their error wins when the style is wrong too. The resolved
// manifest is discarded; only success or the error is passed on.
std::expected<void, GenerationError> prepare_section_style(const BandSettings& settings) {
    if (auto options = validate_generation_options(settings.options); !options) {
        return std::unexpected(std::move(options.error()));
    }
    if (auto manifest = resolve_section_style_manifest(settings); !manifest) {
        return std::unexpected(std::move(manifest.error()));
    }
    return {};
}

}  // namespace tarvel::arranger
