#pragma once
// The guitar part of a performed song whose chart carries comping controls: the canonical sources
// assembled, then re-timed against the resolved controls (strikes, holds, suppressions, rests) and
// proved; an uncontrolled chart is simply assembled.

#include <cstdint>
#include <expected>
#include <span>

#include "arranger-core/records/section_occurrence.hpp"
#include "arranger-core/strum/compose/controls/detail/gestures.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

[[nodiscard]] std::expected<GuitarPerformance, GuitarError> compose_controlled_guitar(
    const sequencer::Song& song, const CanonicalGuitarSourceMap& sources,
    std::span<const SectionOccurrence> occurrences, std::uint8_t loops, TemplateFallback fallback);

}  // namespace tarvel::arranger
