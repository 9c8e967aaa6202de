/*
 * Decides for one hit whether it is valid and whether it may be dropped. Bounds are checked first,
 * then the start is placed on the clock to find its offset in the bar, and only then do
 * articulation, accent, position and velocity pick the class.
 */
#include "arranger-core/playability/drum_kit/detail/drum_classification.hpp"

#include <fmt/format.h>

#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::uint8_t max_midi_velocity = 127;

// A stroke must lie inside the song and sound; silence is only meaningful as a choke control.
bool hit_in_bounds(const DrumHit& hit, const sequencer::Song& song) {
    if (hit.velocity > max_midi_velocity) return false;
    if (hit.velocity == 0 && hit.articulation != drum_articulation::choke) return false;
    if (hit.duration == 0) return false;
    // A sum past 64 bits yields no value, so a huge duration is refused instead of wrapping to a
    // small end.
    const auto end = base::checked_add(hit.start, hit.duration);
    return end && *end <= song.length_ticks;
}

}  // namespace

std::expected<DrumHitClass, std::string> classify_drum_hit(const DrumHit& hit, std::uint64_t index,
                                                           const sequencer::Song& song, const sequencer::Clock& clock,
                                                           const DrummerSetup& setup) {
    if (!hit_in_bounds(hit, song)) {
        return std::unexpected(
            fmt::format("event {} must be nonempty and in bounds; zero velocity is only valid for a choke "
                        "control",
                        index));
    }
    const auto position = sequencer::clock_position_at(clock, hit.start);
    if (!position) return std::unexpected(sequencer::to_string(position.error()));

    // With a ceiling of 64, a ghost at velocity 65 is required and one at 64 can be optional.
    const bool required = hit.articulation == drum_articulation::choke || hit.accent != 0 ||
                          position->offset_in_bar == 0 || hit.velocity > setup.ghost_velocity_ceiling;
    if (required) return DrumHitClass::Required;
    if (hit.fill != 0 || hit.articulation == drum_articulation::ghost) return DrumHitClass::Optional;
    // A soft stroke that is neither fill nor ghost still has to sound.
    return DrumHitClass::Required;
}

}  // namespace tarvel::arranger
