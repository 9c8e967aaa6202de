#pragma once
// ALT TIME composes half time or double time on a rescaled song: the tempo halves or doubles and so
// does every tick, the parts are composed there, and the plan is mapped back onto the written
// song's timeline.

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The tempo factor of a mode: 1.0, 0.5 for half time, 2.0 for double time.
[[nodiscard]] float alt_time_tempo_factor(AltTime mode);

// A tick of the written song on the rescaled timeline, or the text of why it cannot be.
[[nodiscard]] std::expected<std::uint64_t, std::string_view> scale_alt_time_tick(AltTime mode, std::uint64_t tick);

// The written song rescaled for `mode`, validated.
[[nodiscard]] std::expected<sequencer::Song, GenerationError> build_alt_time_song(AltTime mode,
                                                                                  const sequencer::Song& song);

// A rescaled span (start, length) back on the written timeline of length `song_length`; never
// empty, never past the end.
[[nodiscard]] std::pair<std::uint64_t, std::uint64_t> map_alt_time_span(AltTime mode, std::uint64_t start,
                                                                        std::uint64_t length,
                                                                        std::uint64_t song_length);

// Maps every event of a plan composed on the rescaled song back onto `song` and takes the song's
// clock; the drum part is put back in part order (double time can fold two ticks into one).
[[nodiscard]] std::expected<void, GenerationError> map_alt_time_plan_back(AltTime mode, const sequencer::Song& song,
                                                                          AccompanimentPlan& plan);

}  // namespace tarvel::arranger
