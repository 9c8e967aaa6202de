#pragma once
// The internal consistency of a guitar performance, proven before its physical witness is
// computed: every source is a valid, uniform guitar; every voicing is playable on it and sounds
// exactly the written chord; every note belongs to its span and pick with no string gated twice at
// once; and, under catalogue planning, every chord is entered completely.

#include <expected>

#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "sequencer-core/model/clock.hpp"

namespace tarvel::arranger {

// The source records: setup, policy, chart pulse, identity, manifest, texture or family, tempo
// ceiling and one guitar's limits across sources.
[[nodiscard]] std::expected<void, GuitarError> admit_guitar_sources(const GuitarPerformance& performance);

// The harmonic spans: bounds, order, fretboard pitches, string count and span, the fretting-hand
// witness and the written harmony.
[[nodiscard]] std::expected<void, GuitarError> admit_harmonic_spans(const GuitarPerformance& performance);

// Notes, gestures, the catalogue entry rule and the rests, on the record's physical clock.
[[nodiscard]] std::expected<void, GuitarError> admit_notes_and_gestures(const GuitarPerformance& performance,
                                                                        const sequencer::Clock& clock);
// The same with the verification's index of the notes by id.
[[nodiscard]] std::expected<void, GuitarError> admit_notes_and_gestures(const GuitarPerformance& performance,
                                                                        const sequencer::Clock& clock,
                                                                        const NoteIdIndex& notes_by_id);

}  // namespace tarvel::arranger
