#pragma once
// Notes and gestures of a catalogue guitar part: how long each admitted string rings (the style's
// sustain habit, the playing mode, held instructions, the next pluck of the string, never below the
// minimum gate) and how loud it is struck (accent, direction, seeded variation, hand position and
// intensity). Every pick becomes a gesture listing its note ids.

#include <cstdint>
#include <expected>
#include <span>

#include "arranger-core/strum/catalog/score/physical.hpp"
#include "arranger-core/strum/catalog/score/strokes.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"

namespace tarvel::arranger {

// Whether a single-string stroke of this role rings on to its limit instead of its sustain room.
[[nodiscard]] bool sustains_to_limit(const GuitarSourceRecord& source, std::uint8_t role, std::uint8_t role_arg);

// The velocity of one note from its touch value H and the setup's intensity: H x (0.45 + 0.55 I),
// rounded half away from zero and clamped to 1..=127. Computed in double precision.
[[nodiscard]] std::uint8_t touch_velocity(double touch, float intensity);

// Appends the notes and gestures of the admitted strokes (both lists empty on entry). The stroke
// lists are given only for a controlled lane, where a stroke's room also ends at its span's next
// planned stroke.
[[nodiscard]] std::expected<void, GuitarError> write_notes_and_touch(GuitarPerformance& performance,
                                                                     std::span<const PhysicalStroke> strokes,
                                                                     const StrokeLists* lane_stroke_lists);

}  // namespace tarvel::arranger
