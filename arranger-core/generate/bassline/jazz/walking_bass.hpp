#pragma once
// The walking bass: over a run of chords, the chord's bass note on its first beat, chord tones
// chosen step by step on the following beats while the line bounces between two register limits,
// and a chromatic approach into the next chord on its last beat.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "arranger-core/generate/shared/bass_profile.hpp"
#include "arranger-core/generate/shared/chord_segment.hpp"
#include "arranger-core/generate/shared/line_note.hpp"
#include "arranger-core/style/id_and_errors/bass_line_error.hpp"

namespace tarvel::arranger {

// The walking line over `segments` (touching equal segments walk as one chord). The seed picks the
// first direction, the first chord tone and the approach candidate. Fails with "invalid bass
// timing", a chord error of a segment symbol, or "no bass position found".
[[nodiscard]] std::expected<std::vector<LineNote>, BassLineError> walk_bass_line(std::span<const ChordSegment> segments,
                                                                                 const BassProfile& profile,
                                                                                 std::uint64_t seed);

}  // namespace tarvel::arranger
