#pragma once
// The two adapters between the generation entries and the part generators. The compatibility
// adapter decides which option combinations the engine serves (slow practice, chart pulses, meter
// maps, instructions, guitar and keyboard are refused with texts naming the adapter that serves
// them), composes ALT TIME on a rescaled song, checks track locks and assembles the plan. The
// instruction adapter then finishes a catalog style's bass: touch, and admission against the same
// line composed at the style's maximum tempo.

#include <expected>
#include <optional>

#include "arranger-core/generate/catalog_reachability/catalog_reachability.hpp"
#include "arranger-core/plan/generation_entry/generation_entry.hpp"

namespace tarvel::arranger {

// The validated drums-and-bass plan of `song` for `style`. `scale` multiplies the planning tempo
// (ALT TIME composes at its factor).
[[nodiscard]] std::expected<AccompanimentPlan, GenerationError> compose_compatibility_plan(
    const sequencer::Song& song, const GenerationStyle& style, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& previous, GenerationScope scope, float scale);

// The instruction adapter: bass touch, and for catalog styles of the sampled recipe the
// reachability admission against the maximum-tempo reference. The plan is validated again.
[[nodiscard]] std::expected<void, GenerationError> finish_catalog_bass(const sequencer::Song& song,
                                                                       AccompanimentPlan& plan,
                                                                       const StyleManifest& manifest);

// Touch of the plan's bass against its drum onsets by the options' bass touch mode, with the hand
// shifts of an admitted line; nothing under mode 0 or a bass lock. The plan is validated.
[[nodiscard]] std::expected<void, GenerationError> apply_bass_touch(
    const sequencer::Song& song, AccompanimentPlan& plan, const std::optional<CatalogBassAdmission>& admission);

// The fastest tempo the instruction adapter proves the bass at.
[[nodiscard]] float instruction_tempo_ceiling(const sequencer::Song& song, const StyleManifest& manifest,
                                              AltTime alt_time);

}  // namespace tarvel::arranger
