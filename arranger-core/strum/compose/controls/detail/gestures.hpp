#pragma once
// The notes and gestures of a controlled guitar part: per controlled span the captured strokes of
// the span it clones plus the strike an explicit instruction demands, admitted against instruction
// boundaries, pick recovery, minimum gates and the hand's chord changes. Optional strokes yield
// with an omission; required ones never yield, so the composition fails instead.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "arranger-core/records/section_occurrence.hpp"
#include "arranger-core/strum/compose/controls/detail/strike.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"

namespace tarvel::arranger {

// Control-entry notes take origins from 2^52 up, apart from every captured note's.
inline constexpr std::uint64_t control_entry_origin_base = std::uint64_t{1} << 52;

// One candidate stroke of a controlled span, moved to its tick and relabelled to the span.
struct ControlledRole {
    GuitarGesture gesture;
    std::vector<GuitarNote> notes;
    bool required = false;
};

// Where a control-entry strike looks for the canonical span it was cut from; the scan counter is
// shared by every call of one composition.
struct ControlEntryContext {
    const CanonicalGuitarSourceMap& sources;
    std::vector<SectionOccurrence> occurrences;  // sorted by performance start
    std::uint64_t scanned = 0;
};

// Whether a span with no usable captured stroke may take a control-entry strike.
enum class TemplateFallback : std::uint8_t { Refuse = 0, Strike = 1 };

// True when the role's strings are exactly the span's sounding strings.
[[nodiscard]] bool role_plays_chord(std::span<const GuitarNote> role_notes, const HarmonicSpan& span);

// The one-pick recovery test of B after A (across the wrap when `wrap` is set).
[[nodiscard]] bool role_fits_after(const ControlledRole& a, const ControlledRole& b, const GuitarPerformance& part,
                                   bool wrap);

// The strike on the canonical span that assembled span `span_index` was cut from, at `tick`.
[[nodiscard]] std::expected<StrikeTemplate, GuitarError> resolve_control_entry(ControlEntryContext& context,
                                                                               const GuitarPerformance& assembled,
                                                                               std::uint64_t span_index,
                                                                               std::uint64_t tick);

// Fills the notes, gestures and omissions of `controlled` (its spans, rests and instructions set).
[[nodiscard]] std::expected<void, GuitarError> compose_controlled_gestures(
    const GuitarPerformance& assembled, std::span<const std::uint64_t> span_origins, GuitarPerformance& controlled,
    const CanonicalGuitarSourceMap& sources, std::span<const SectionOccurrence> occurrences, TemplateFallback fallback);

}  // namespace tarvel::arranger
