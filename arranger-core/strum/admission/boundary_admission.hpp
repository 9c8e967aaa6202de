#pragma once
// Source-order boundaries: when captured sources play one after another, the last chord of one must
// release in time for the hand to reach the next source's first chord, and the pick must travel
// there. Held notes are shortened to the real hand-change limit, or trailing picks of the last
// chord are dropped (with omissions), and every changed source is proved again.

#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <string>

#include "arranger-core/records/section_occurrence.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"

namespace tarvel::arranger {

// On success the sources' performances may hold shorter gates, fewer gestures, more omissions and
// new admissions; on failure `sources` is unchanged. Locked sources are never changed.
[[nodiscard]] std::expected<void, GuitarError> admit_source_boundaries(
    CanonicalGuitarSourceMap& sources, std::span<const SectionOccurrence> occurrences, std::uint64_t loop_length,
    bool loops, const std::set<std::string, std::less<>>& locked);

}  // namespace tarvel::arranger
