#pragma once
// The proof that a guitar performance is playable: its structure is validated, its notes and picks
// are replayed against the guitarist's hand bounds on the physical clock, and the resulting witness
// is returned. A stored witness is later re-proven by computing it again and demanding equality.

#include <expected>

#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"

namespace tarvel::arranger {

// The record's physical witness, or the first structural or physical failure.
[[nodiscard]] std::expected<GuitarAdmission, GuitarError> verify_guitar_admission(const GuitarPerformance& performance);

// Verifies again and requires the recomputed witness to equal the stored one exactly.
[[nodiscard]] std::expected<void, GuitarError> reverify_guitar_admission(const GuitarPerformance& performance);

// The last step of every planning road: the computed witness replaces the stored admission, and the
// record is proved again with it. On failure the record's admission is left as it was.
[[nodiscard]] std::expected<void, GuitarError> admit_and_reverify(GuitarPerformance& performance);

}  // namespace tarvel::arranger
