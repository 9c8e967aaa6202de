#pragma once
// The phrase recipe a style's engine settings carry, and the bar length that bar-by-bar passes
// (motifs, embellishment) walk by.

#include <cstdint>
#include <optional>

#include "arranger-core/style/assembly/style_manifest.hpp"
#include "base-core/invariant.hpp"
#include "base-core/musical_time.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

inline constexpr PhraseRecipe no_phrase_recipe = 17;

// The recipe code 0..=16, none when the style has none (stored as absent or as 17).
[[nodiscard]] inline std::optional<PhraseRecipe> active_phrase_recipe(const EngineSettings& engine) {
    if (!engine.phraseRecipe || *engine.phraseRecipe >= no_phrase_recipe) return std::nullopt;
    return engine.phraseRecipe;
}

// One bar of the song's initial meter in ticks; a zero bar would make the bar walk stand still.
[[nodiscard]] inline std::uint32_t bar_walk_ticks(const sequencer::Song& song) {
    const std::uint32_t denominator = song.time_signature.denominator;
    if (denominator == 0) base::invariant_failure(base::invariant_text::input_is_validated);
    const auto bar = static_cast<std::uint32_t>(base::bar_ticks(song.time_signature, song.ticks_per_quarter));
    if (bar == 0) base::invariant_failure("assertion failed: step != 0");
    return bar;
}

}  // namespace tarvel::arranger
