#pragma once
// The style as the generation engine reads it, assembled once from a style id and its manifest, and
// the check that a style can play a song's tempo and meter before anything is composed.

#include <expected>

#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "arranger-core/style/id_and_errors/style_id.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// A style ready for generation: the manifest with its engine and timbre blocks copied out and the
// base family the engine's patterns start from.
struct GenerationStyle {
    StyleId id;
    StyleManifest manifest;
    EngineSettings engine;
    TimbreProfile timbre;
    StyleFamily family = StyleFamily::Rock;

    bool operator==(const GenerationStyle&) const = default;
};

// The family is that of the catalogue recipe's built-in style; without a recipe, the family the
// manifest's genre text names in any ASCII case ("Blues" is blues), and rock when it names none.
[[nodiscard]] GenerationStyle assemble_generation_style(const StyleId& id, const StyleManifest& manifest);

// Refuses (InvalidOptions) a song whose tempo lies outside the style's range or whose initial meter
// the style does not list; changes nothing.
[[nodiscard]] std::expected<void, GenerationError> check_style_supports_song(const sequencer::Song& song,
                                                                             const StyleManifest& manifest);

}  // namespace tarvel::arranger
