/*
 * Picks a new pitch for each note of a bass line so that the summed cost of the whole line is
 * least. Each note gets a layer of candidate pitches, and each candidate keeps its cheapest total
 * and the predecessor that gave it. The cheapest candidate of the last layer is then followed back
 * to the first note. Costs weigh staying near the old pitch against small moves between
 * neighbours, while leaps and approach steps are hard limits.
 */
#include "arranger-core/generate/bassline/jazz/detail/walking_revoice.hpp"

#include <cstdlib>
#include <limits>
#include <optional>

#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::size_t max_notes = 65536;
constexpr int max_range = 36;
constexpr std::uint16_t full_mask = 4095;
constexpr int max_leap = 7;
// Can't collide with a real index: a range of 36 semitones gives at most 37 candidates per layer.
constexpr std::uint8_t no_predecessor = std::numeric_limits<std::uint8_t>::max();

BassLineError position_error() { return {BassLineError::Kind::NoPosition, {}}; }

// Also runs for an empty line, so a bad range is an error even when there are no notes.
bool valid_input(std::span<const std::uint8_t> pitches, std::span<const std::uint16_t> masks,
                 std::span<const std::uint8_t> approach_flags, int lowest, int highest) {
    if (masks.size() != pitches.size() || approach_flags.size() != pitches.size()) return false;
    if (pitches.size() > max_notes) return false;
    if (lowest > highest || highest > 127 || highest - lowest > max_range) return false;
    for (std::size_t i = 0; i < pitches.size(); ++i) {
        if (pitches[i] > 127 || masks[i] == 0 || masks[i] > full_mask) return false;
    }
    return true;
}

// One candidate pitch of a note with its best total so far and the predecessor that gave it.
struct Candidate {
    int pitch = 0;
    std::uint64_t total = 0;
    std::uint8_t predecessor = no_predecessor;  // index into the previous note's candidates
};

// Moving an octave costs 24, while one semitone costs 2 + 24 = 26, so a note changes octave before
// it changes pitch class.
std::uint64_t own_cost(int pitch, int current) {
    const int moved = std::abs(pitch - current);
    const bool class_changed = pitch % 12 != current % 12;
    return static_cast<std::uint64_t>(2 * moved + (class_changed ? 24 : 0));
}

// A repeated note costs 5, between a semitone (4) and a whole tone (8), so repetition is mildly
// discouraged.
std::uint64_t transition_cost(int from, int to) {
    const int leap = std::abs(to - from);
    return static_cast<std::uint64_t>(4 * leap + (leap == 0 ? 5 : 0));
}

bool transition_allowed(int from, int to, bool from_approach) {
    const int leap = std::abs(to - from);
    if (leap > max_leap) return false;
    return !from_approach || leap == 1 || leap == 2;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, BassLineError> revoice_walking_line(
    std::span<const std::uint8_t> pitches, std::span<const std::uint16_t> masks,
    std::span<const std::uint8_t> approach_flags, std::uint8_t lowest, std::uint8_t highest) {
    if (!valid_input(pitches, masks, approach_flags, lowest, highest)) {
        return std::unexpected(position_error());
    }
    const std::size_t count = pitches.size();
    if (count == 0) return std::vector<std::uint8_t>{};

    std::vector<std::vector<Candidate>> layers(count);
    for (std::size_t i = 0; i < count; ++i) {
        // An approach note may leave the chord; the last note has nothing to approach.
        const bool any_pitch = approach_flags[i] != 0 && i + 1 < count;
        std::vector<Candidate>& layer = layers[i];
        for (int pitch = lowest; pitch <= highest; ++pitch) {
            if (!any_pitch && (masks[i] >> (pitch % 12) & 1u) == 0) continue;
            const std::uint64_t own = own_cost(pitch, pitches[i]);
            if (i == 0) {
                layer.push_back({pitch, own, no_predecessor});
                continue;
            }
            const std::vector<Candidate>& previous = layers[i - 1];
            std::optional<Candidate> best;
            for (std::size_t p = 0; p < previous.size(); ++p) {
                // The flag read is the previous note's, since the approach rule limits the move
                // out of that note.
                if (!transition_allowed(previous[p].pitch, pitch, approach_flags[i - 1] != 0)) continue;
                const std::uint64_t total = base::saturating_add(
                    own, base::saturating_add(previous[p].total, transition_cost(previous[p].pitch, pitch)));
                // The strict comparison keeps the lowest predecessor on a tie, which makes the
                // result repeatable.
                if (!best || total < best->total) best = Candidate{pitch, total, static_cast<std::uint8_t>(p)};
            }
            if (best) layer.push_back(*best);
        }
        // No pitch here can be reached from the layer before, so no complete line exists.
        if (layer.empty()) return std::unexpected(position_error());
    }

    std::size_t chosen = 0;
    const std::vector<Candidate>& last = layers.back();
    for (std::size_t c = 1; c < last.size(); ++c) {
        if (last[c].total < last[chosen].total) chosen = c;
    }
    std::vector<std::uint8_t> result(count);
    for (std::size_t i = count; i-- > 0;) {
        const Candidate& candidate = layers[i][chosen];
        result[i] = static_cast<std::uint8_t>(candidate.pitch);
        // At the first note this stores no_predecessor, but the loop ends before it is used as an
        // index.
        chosen = candidate.predecessor;
    }
    return result;
}

}  // namespace tarvel::arranger
