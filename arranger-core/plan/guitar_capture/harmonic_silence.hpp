#pragma once
// A source section written entirely as "N.C." has no harmony to strum: its guitar is a silent
// performance whose rests tile the section exactly, admitted and proved like any planned part.

#include <cstdint>
#include <expected>

#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The silent guitar of a section song whose explicit no-chords cover it without a gap, planned
// under `policy_revision` (1 legacy, 2 catalogue) and repeating when `loops` is 1.
[[nodiscard]] std::expected<GuitarPerformance, GuitarError> check_harmonic_silence(const sequencer::Song& song,
                                                                                   std::uint32_t policy_revision,
                                                                                   std::uint8_t loops);

}  // namespace tarvel::arranger
