#pragma once
// The limits every playability check starts from: the tempo ceiling a part must stay playable at,
// and the one rule that turns a player's milliseconds into ticks at that ceiling.

#include <cstdint>
#include <expected>
#include <string_view>

#include "arranger-core/style/assembly/generation_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The fastest tempo any playability check accepts, in beats per minute.
inline constexpr float max_playability_tempo_ceiling = 320.0f;

// Succeeds when the ceiling is finite, at most 320 BPM and at least the song tempo (NaN fails):
// a part proven playable at the ceiling is playable at every slower tempo the song may take.
[[nodiscard]] std::expected<void, GenerationError> check_playability_tempo_ceiling(
    const sequencer::Song& song, float tempo_ceiling);

// ceil(ms x ceiling x ticks per quarter / 60000) in double precision, saturated to 64 bits
// (NaN or negative gives 0). Rounding up never grants a player less time than the milliseconds say.
[[nodiscard]] std::uint64_t ms_to_ticks(double ms, float tempo_ceiling,
                                        std::uint16_t ticks_per_quarter);

// The same conversion rounded down: for time a note may give up, where rounding up would take more
// than allowed.
[[nodiscard]] std::uint64_t ms_to_ticks_rounded_down(double ms, float tempo_ceiling,
                                                     std::uint16_t ticks_per_quarter);

}  // namespace tarvel::arranger
