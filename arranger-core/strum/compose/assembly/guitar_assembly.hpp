#pragma once
// The guitar part of a performed song from guitar already planned and admitted per source section:
// each occurrence's source span is carried onto the performed timeline, relabelled to the performed
// chart and renumbered, and anything that cannot be carried exactly (a cut note or sweep, a new bar
// phase, other harmony) is refused rather than reshaped.

#include <expected>
#include <span>

#include "arranger-core/records/section_occurrence.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// Whether the assembled record is verified and proved again before it is returned.
enum class AssemblyCheck : std::uint8_t { Unverified, Verified };

[[nodiscard]] std::expected<GuitarPerformance, GuitarError> assemble_guitar_part(
    const sequencer::Song& song, const CanonicalGuitarSourceMap& sources,
    std::span<const SectionOccurrence> occurrences, AssemblyCheck check);

}  // namespace tarvel::arranger
