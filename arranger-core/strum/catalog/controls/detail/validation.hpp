#pragma once
// The admission side of played guitar controls: a stored performance's captured comping controls
// must be canonical, and every strike, hold and release in it must match them exactly.

#include <expected>

#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"

namespace tarvel::arranger {

// Nothing for a record without instructions; otherwise the first control the notes and gestures
// do not honour, as a `Performance` error.
[[nodiscard]] std::expected<void, GuitarError> validate_guitar_controls(const GuitarPerformance& performance);
// The same with the verification's index of the notes by id.
[[nodiscard]] std::expected<void, GuitarError> validate_guitar_controls(const GuitarPerformance& performance,
                                                                        const NoteIdIndex& notes_by_id);

}  // namespace tarvel::arranger
