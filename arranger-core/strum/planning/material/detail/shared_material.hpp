#pragma once
// One playable voicing for every harmonic span of a song: candidate voicings per chord from the
// fretboard material search, then one candidate per span chosen by the phrase optimiser, in shared
// mode under the real timing of every chord change.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "arranger-core/style/options/guitar_setup.hpp"
#include "fret-core/material/voicing_material_search.hpp"
#include "fret-core/phrase/tables/candidate_tables.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// Whether the spans share one optimised phrase timed chord to chord (the catalogue road), or are
// one constrained phrase of at most 64 chords.
enum class MaterialMode : std::uint8_t { Constrained, Shared };

inline constexpr std::uint64_t shared_material_budget = 24;
inline constexpr std::uint64_t widened_material_budget = 64;

// The material request of one chord: its tones, the setup's guitar and neck window.
[[nodiscard]] fret::VoicingSearchRequest chord_material_request(const sequencer::ChordEvent& chord,
                                                                std::span<const std::uint8_t> required,
                                                                std::span<const std::uint8_t> further,
                                                                const GuitarSetup& setup, MaterialMode mode,
                                                                std::uint64_t candidate_budget);

// The optimiser's budgets and weights for a setup in a mode.
[[nodiscard]] fret::ArrangementBudgets material_optimiser_options(const GuitarSetup& setup, MaterialMode mode);

// The chosen spans in chart order, or the first chord or route that fails. In shared mode
// `anchors` holds the onset tick of every harmonic span.
[[nodiscard]] std::expected<std::vector<HarmonicSpan>, GuitarError> search_shared_material(
    const sequencer::Song& song, const GuitarSetup& setup, MaterialMode mode, float ceiling_bpm,
    std::uint64_t candidate_budget, std::span<const std::uint64_t> anchors);

// The shared search at 24 candidates per span, widened once to 64 when no route fits.
[[nodiscard]] std::expected<std::vector<HarmonicSpan>, GuitarError> plan_shared_material(
    const sequencer::Song& song, const GuitarSetup& setup, float ceiling_bpm, std::span<const std::uint64_t> anchors);

}  // namespace tarvel::arranger
