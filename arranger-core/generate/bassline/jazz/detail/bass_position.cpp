/*
 * Scores and picks fingerings for a pitch or a pitch class under one bass profile. Both lookups
 * start from the same filtered list, so the fret limit and the open-string flag bind them alike;
 * the exact-pitch lookup then orders by fret and string, the root lookup by cost. The reach test
 * adds register and distance bounds to the exact-pitch lookup. No state is kept between calls:
 * tuning and list are rebuilt from the profile each time.
 */
#include "arranger-core/generate/bassline/jazz/detail/bass_position.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tarvel::arranger {

namespace {

bool open_string_allowed(const fret::FretPosition& position, const BassProfile& profile) {
    return position.fret != 0 || profile.open_strings != 0;
}

// The positions of a class that the profile lets the hand use.
std::vector<fret::FretPosition> usable_positions(std::uint8_t pitch_class, const BassProfile& profile) {
    std::vector<fret::FretPosition> positions =
        fret::positions_of_pitch_class(profile_tuning(profile), pitch_class, profile.fret_limit);
    std::erase_if(positions,
                  [&](const fret::FretPosition& position) { return !open_string_allowed(position, profile); });
    return positions;
}

}  // namespace

fret::Tuning profile_tuning(const BassProfile& profile) { return fret::bass_tuning(profile.tuning_kind); }

float fret_position_cost(const fret::FretPosition& position, BassCostMode mode, int reference_pitch,
                         const BassProfile& profile) {
    const int pitch = position.note.midi;
    const int lowest = fret::tuning_lowest_note(profile_tuning(profile)).midi;
    // FromLowest ignores the reference pitch. Pitch 38 at string 2, fret 5 scores 10 above a
    // lowest note of 28, plus 0.6 for the fret and 0.16 for the string.
    const int distance = mode == BassCostMode::FromReference ? std::abs(pitch - reference_pitch) : pitch - lowest;
    float cost = static_cast<float>(distance) + 0.12f * static_cast<float>(position.fret);
    if (profile.low_string_cost != 0) cost += 0.08f * static_cast<float>(position.string);
    if (profile.open_strings != 0 && position.fret == 0) cost -= 0.35f;
    return cost;
}

std::optional<fret::FretPosition> bass_position_of_pitch(int pitch, const BassProfile& profile) {
    // In C++ -1 % 12 is -1, which the cast below would turn into 255, so negative pitches leave
    // first.
    if (pitch < 0) return std::nullopt;
    std::optional<fret::FretPosition> best;
    for (const fret::FretPosition& position : usable_positions(static_cast<std::uint8_t>(pitch % 12), profile)) {
        if (position.note.midi != pitch) continue;
        if (!best || position.fret < best->fret || (position.fret == best->fret && position.string < best->string)) {
            best = position;
        }
    }
    return best;
}

std::expected<fret::FretPosition, BassLineError> bass_root_position(std::uint8_t pitch_class,
                                                                    const BassProfile& profile, BassCostMode mode,
                                                                    int reference_pitch) {
    const std::vector<fret::FretPosition> positions = usable_positions(pitch_class, profile);
    // The first of the cheapest, as a stable sort by cost would put first.
    const auto best = std::ranges::min_element(positions, {}, [&](const fret::FretPosition& position) {
        return fret_position_cost(position, mode, reference_pitch, profile);
    });
    // An empty list yields end(), which must not be dereferenced.
    if (best == positions.end()) return std::unexpected(BassLineError{BassLineError::Kind::NoPosition, {}});
    return *best;
}

bool walking_candidate_in_reach(int candidate, int lowest, int highest, int reference, const BassProfile& profile) {
    // The cheap bounds come first, so a candidate outside them never builds the position list.
    return candidate >= lowest && candidate <= highest && std::abs(candidate - reference) <= 7 &&
           bass_position_of_pitch(candidate, profile).has_value();
}

}  // namespace tarvel::arranger
