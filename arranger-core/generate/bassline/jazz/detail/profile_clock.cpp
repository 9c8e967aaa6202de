/*
 * Builds the beat clock from the fixed tempo and offset or from the beat table, as the tempo kind
 * selects.
 */
#include "arranger-core/generate/bassline/jazz/detail/profile_clock.hpp"

namespace tarvel::arranger {

std::expected<rhythm::BeatClock, BassLineError> profile_beat_clock(const BassProfile& profile) {
    auto clock = profile.tempo_kind == BassTempoKind::Fixed
                     ? rhythm::new_beat_clock(profile.tempo, profile.clock_offset)
                     : rhythm::new_beat_clock(std::span<const float>(profile.beat_times));
    // The clock's own error is dropped, so callers see one timing error.
    if (!clock) return std::unexpected(BassLineError{BassLineError::Kind::InvalidTiming, {}});
    return *clock;
}

}  // namespace tarvel::arranger
