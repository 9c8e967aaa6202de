#pragma once
// How far a repaired bass line departs from the line as composed, one note pair at a time: the bass
// repair search sums this step over its reference and candidate lines and prefers the cheapest.

#include <cstdint>
#include <optional>

#include "arranger-core/playability/fretboard/bass_event.hpp"

namespace tarvel::arranger {

// The running total plus this pair's cost: an omitted note (absent candidate) costs
// 100000 + 100 x its velocity; a kept one 1000 per semitone moved plus the ticks it lost (at most
// 999). A repair keeps every other field, so nothing else is weighed.
[[nodiscard]] std::uint64_t bass_note_difference_cost(std::uint64_t total, const BassEvent& reference,
                                                      const std::optional<BassEvent>& candidate);

}  // namespace tarvel::arranger
