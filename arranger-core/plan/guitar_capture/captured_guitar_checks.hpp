#pragma once
// A plan's captured guitar is re-proved whenever the plan is validated: the captured source must be
// internally consistent (membership, revisions, each section's configuration and admission, the
// occurrence mapping, the note budget, chart silence) and agree with the plan around it (schema,
// clock, every section's requested guitar, the chart clock capture). The checks return the user's
// text of the first failure and change nothing.

#include <cstdint>
#include <expected>
#include <string>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"

namespace tarvel::arranger {

// Success or the text of the first failing rule.
using GuitarCheck = std::expected<void, std::string>;

// The note budget shared by every captured source of one plan.
inline constexpr std::uint64_t max_captured_guitar_notes = 65536;
// The bound on the occurrences a captured guitar source lays out.
inline constexpr std::size_t max_captured_guitar_occurrences = 512;

// Capture kinds: how the song's guitar was composed from its captured sources.
namespace guitar_capture_kind {
inline constexpr std::uint32_t assembled = 1;
inline constexpr std::uint32_t controlled = 2;
inline constexpr std::uint32_t chart_clock = 3;
inline constexpr std::uint32_t template_fallback = 4;
}  // namespace guitar_capture_kind

// Whether the guitar is the same instrument in the same hand: tuning, capo, neck window, span,
// voiced strings, barre and the seven hand bounds (not seed, touch, feel or playing mode).
[[nodiscard]] bool same_physical_guitar(const GuitarSetup& a, const GuitarSetup& b);

// The captured source is internally consistent; its performance and every capture re-verify.
[[nodiscard]] GuitarCheck validate_captured_guitar_source(const CapturedGuitarSource& source);

// The captured source agrees with the plan that holds it: schema, clock, requested guitars and
// the chart clock capture.
[[nodiscard]] GuitarCheck check_guitar_capture_consistency(const CapturedGuitarSource& source,
                                                           const AccompanimentPlan& plan);

// A chart-clock guitar that stayed silent carries exactly the rests its captures map to.
[[nodiscard]] GuitarCheck check_chart_guitar_silence(const CapturedGuitarSource& source);

// Each capture as the canonical source the strum planner composes from, under the same key.
[[nodiscard]] CanonicalGuitarSourceMap canonical_sources_from_captures(
    const std::map<std::string, GuitarSourceCapture>& captures);

// Nothing of the captured guitar sounds: the source validates, its performance and every capture's
// are complete explicit silences.
[[nodiscard]] bool captured_guitar_is_silent(const CapturedGuitarSource& source);

}  // namespace tarvel::arranger
