#pragma once
// The exact pick a guitarist plays when a played control strikes inside a captured chord: a
// one-chord, one-pick performance laid out, gated and touched by the catalogue rules under a strike
// control, verified, and returned as its gesture and notes.

#include <cstdint>
#include <expected>
#include <vector>

#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"

namespace tarvel::arranger {

// The strike's gesture and notes, positioned at the captured span's start.
struct StrikeTemplate {
    GuitarGesture gesture;
    std::vector<GuitarNote> notes;
};

// The strike on span `span_index` of `performance` for an attack inside that span.
[[nodiscard]] std::expected<StrikeTemplate, GuitarError> strike_control_entry(const GuitarPerformance& performance,
                                                                              std::uint64_t span_index,
                                                                              std::uint64_t attack);

}  // namespace tarvel::arranger
