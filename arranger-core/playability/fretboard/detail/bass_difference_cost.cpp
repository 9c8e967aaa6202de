/*
 * Prices one reference note against its repaired counterpart and adds the result to a running
 * total. Sums saturate, so an overlong total stays at the maximum instead of wrapping round to
 * look cheap.
 */
#include "arranger-core/playability/fretboard/detail/bass_difference_cost.hpp"

#include <algorithm>
#include <cstdlib>

#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::uint64_t omission_cost = 100000;
constexpr std::uint64_t omission_cost_per_velocity = 100;
constexpr std::uint64_t cost_per_semitone = 1000;
// One less than a semitone costs, so lost duration never outweighs a pitch change within a pair.
constexpr std::uint64_t max_duration_cost = 999;

int weighed_pitch(const BassEvent& event) { return is_pitched(event) ? event.pitch : 0; }

}  // namespace

std::uint64_t bass_note_difference_cost(std::uint64_t total, const BassEvent& reference,
                                        const std::optional<BassEvent>& candidate) {
    if (!candidate) {
        return base::saturating_add(total, omission_cost + omission_cost_per_velocity * reference.velocity);
    }
    const auto semitones = static_cast<std::uint64_t>(std::abs(weighed_pitch(reference) - weighed_pitch(*candidate)));
    // A longer candidate gives zero here, where plain unsigned subtraction would wrap.
    const std::uint64_t lost_ticks = base::saturating_sub(reference.duration_ticks, candidate->duration_ticks);
    return base::saturating_add(total, cost_per_semitone * semitones + std::min(lost_ticks, max_duration_cost));
}

}  // namespace tarvel::arranger
