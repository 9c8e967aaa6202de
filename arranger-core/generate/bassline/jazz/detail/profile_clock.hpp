#pragma once
// The beat clock a bass profile describes, shared by the walking and line-section generators.

#include <expected>

#include "arranger-core/generate/shared/bass_profile.hpp"
#include "arranger-core/style/id_and_errors/bass_line_error.hpp"
#include "rhythm-core/clock/beat_clock.hpp"

namespace tarvel::arranger {

// A fixed clock at the profile's tempo and offset, or a mapped clock over its beat times (borrowed:
// the profile must outlive the clock); a clock that does not build is "invalid bass timing".
[[nodiscard]] std::expected<rhythm::BeatClock, BassLineError> profile_beat_clock(const BassProfile& profile);

}  // namespace tarvel::arranger
