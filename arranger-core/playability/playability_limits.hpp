#pragma once
// The limits every playability check starts from: the tempo ceiling a part must stay playable at.
// A player's milliseconds become ticks at that ceiling by sequencer-core's tempo arithmetic
// (rounded up for time a limb needs, down for time a note may give up).

#include <cstdint>
#include <expected>
#include <string_view>

#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The fastest tempo any playability check accepts, in beats per minute.
inline constexpr float max_playability_tempo_ceiling = 320.0f;

// Succeeds when the ceiling is finite, at most 320 BPM and at least the song tempo (NaN fails):
// a part proven playable at the ceiling is playable at every slower tempo the song may take.
[[nodiscard]] std::expected<void, GenerationError> check_playability_tempo_ceiling(const sequencer::Song& song,
                                                                                   float tempo_ceiling);

}  // namespace tarvel::arranger
