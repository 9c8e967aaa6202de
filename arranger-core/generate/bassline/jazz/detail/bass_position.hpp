#pragma once
// Where a bass line's pitches lie on the neck: the position of an exact pitch, the cheapest position
// of a pitch class near a reference, and the reach test of a walking step. The walking and the
// line-section generators share these so that both choose fingerings the same way.

#include <cstdint>
#include <expected>
#include <optional>

#include "arranger-core/generate/shared/bass_profile.hpp"
#include "arranger-core/style/id_and_errors/bass_line_error.hpp"
#include "fret-core/fretboard/tuning.hpp"

namespace tarvel::arranger {

// What the pitch part of a position's cost measures: the height above the tuning's lowest note, or
// the distance from a reference pitch.
enum class BassCostMode : std::uint8_t {
    FromLowest = 0,
    FromReference = 1,
};

// The profile's tuning (bass tuning of its tuning kind).
[[nodiscard]] fret::Tuning profile_tuning(const BassProfile& profile);

// The cost of playing `position`: pitch distance, plus 0.12 per fret, plus 0.08 per string number
// under the low-string flag, minus 0.35 for an open string under the open-string flag.
[[nodiscard]] float fret_position_cost(const fret::FretPosition& position, BassCostMode mode, int reference_pitch,
                                       const BassProfile& profile);

// The lowest-fret (then lowest-string) position of exactly `pitch` within the fret limit, open
// strings only where the profile allows them; none when the pitch is not playable.
[[nodiscard]] std::optional<fret::FretPosition> bass_position_of_pitch(int pitch, const BassProfile& profile);

// The cheapest position of `pitch_class` by fret_position_cost (the first listed on a tie), or
// "no bass position found".
[[nodiscard]] std::expected<fret::FretPosition, BassLineError> bass_root_position(std::uint8_t pitch_class,
                                                                                  const BassProfile& profile,
                                                                                  BassCostMode mode,
                                                                                  int reference_pitch);

// Whether a walking step may land on `candidate`: inside [lowest, highest], at most 7 semitones from
// `reference` and playable.
[[nodiscard]] bool walking_candidate_in_reach(int candidate, int lowest, int highest, int reference,
                                              const BassProfile& profile);

}  // namespace tarvel::arranger
