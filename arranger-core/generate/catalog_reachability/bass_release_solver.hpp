#pragma once
// The bass fretboard solver with a phrase release: a note may give up to `phrase_release_ms` of its
// end to a hand shift as long as `retained_gate_percent` of it still sounds. The role rules of the
// transition test are on, so approaches, passing motion and octaves keep their written shape.

#include <cstdint>
#include <expected>
#include <vector>

#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/playability/fretboard/bass_fretboard_solver.hpp"
#include "arranger-core/playability/fretboard/fretboard_error.hpp"
#include "arranger-core/playability/fretboard/fretboard_policy.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The solver's release word for a release (0..=1000 ms) and a retained gate (1..=100 %), with the
// phrase rules on.
[[nodiscard]] std::uint32_t phrase_release_word(std::uint16_t phrase_release_ms, std::uint8_t retained_gate_percent);

// `solve_bass_fretboard` with the release and gate packed in. A release above 1000 ms or a gate
// outside 1..=100 fails with InvalidOptions "phrase release must be 0..=1000 ms and retained gate
// 1..=100 percent"; on any failure `notes` is unchanged.
[[nodiscard]] std::expected<FretboardSolution, FretboardError> solve_bass_fretboard_with_release(
    const FretboardPolicy& policy, const sequencer::Song& song, std::vector<BassEvent>& notes, float tempo_ceiling,
    std::uint16_t phrase_release_ms, std::uint8_t retained_gate_percent);

}  // namespace tarvel::arranger
