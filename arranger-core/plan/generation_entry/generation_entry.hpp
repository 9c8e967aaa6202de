#pragma once
// The entries of the generation engine: compose the drums and bass of a song for a style from
// scratch, again with a previous plan whose locked tracks keep their events, or for one section of
// a slow-practice composition. Each looks the style up, checks and assembles it and runs the
// adapters; the plan it returns has passed plan validation.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/strum/generation_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"

namespace tarvel::arranger {

// The chords generation plays (those whose symbols parse), the warnings for the ones it leaves
// out, and whether a section has nothing to play over.
struct SupportedHarmony {
    std::vector<sequencer::ChordEvent> chords;
    std::vector<std::size_t> chord_indices;  // into the song's chords
    std::vector<std::string> warnings;
    bool no_harmony = false;
};

// The bass line and drum hits of one composition.
struct PolicyParts {
    std::vector<BassEvent> bass;
    std::vector<DrumHit> drums;
};

// Whether generation is for one section of a larger composition (which may be silent) or for a
// whole song (which needs harmony).
enum class GenerationScope : std::uint8_t { Song, Section };

// From scratch; track locks are refused (they need a previous plan).
[[nodiscard]] std::expected<AccompanimentPlan, GenerationError> generate_accompaniment_for_style(
    const sequencer::Song& song, const StyleId& style_id, const GenerationOptions& options,
    const StyleRegistry& registry);
// Again, with the previous plan's locked parts kept.
[[nodiscard]] std::expected<AccompanimentPlan, GenerationError> regenerate_accompaniment_for_style(
    const sequencer::Song& song, const StyleId& style_id, const GenerationOptions& options,
    const AccompanimentPlan& previous, const StyleRegistry& registry);
// One source section of a slow-practice composition, for the manifest's own style (no
// instruction adapter).
[[nodiscard]] std::expected<AccompanimentPlan, GenerationError> generate_section_for_style(
    const sequencer::Song& song, const StyleManifest& manifest, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& previous);

// The song's playable chords; a whole song without any fails.
[[nodiscard]] std::expected<SupportedHarmony, GenerationError> collect_supported_harmony(const sequencer::Song& song,
                                                                                         const EngineSettings& engine,
                                                                                         GenerationScope scope);

// The bass and drums under the track locks: a locked part is the previous plan's copy.
[[nodiscard]] std::expected<PolicyParts, GenerationError> compose_policy_parts(
    const sequencer::Song& song, const GenerationStyle& style, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& previous, const SupportedHarmony& harmony, float planning_tempo);

// A fresh drums-and-bass plan of `song` for `style`: its parts and warnings, the options it was
// composed with, the style's identity and timbre, the song's clock; no captures, no sections.
[[nodiscard]] AccompanimentPlan assemble_generated_plan(const sequencer::Song& song, const GenerationStyle& style,
                                                        const GenerationOptions& options, PolicyParts parts,
                                                        std::vector<std::string> warnings,
                                                        std::optional<std::uint32_t> sampled_revision);

// The sampled performance revision a fresh plan records (none when absent).
[[nodiscard]] std::optional<std::uint32_t> sampled_performance_revision(
    const StyleManifest& manifest, const GenerationOptions& options, const std::optional<AccompanimentPlan>& previous);

}  // namespace tarvel::arranger
