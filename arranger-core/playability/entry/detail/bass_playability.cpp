/*
 * Makes a bass line playable in place by dropping notes that come too soon, moving notes that leap
 * too far into another octave and shortening notes that run into their successor. Leaps and
 * overlaps are judged between the notes that survive the thinning, so that step comes first. It
 * leaves accented notes in front, which is why the line is sorted by start again before the other
 * two. The line is not touched until every check has passed.
 */
#include "arranger-core/playability/entry/bass_playability.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "arranger-core/playability/playability_limits.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

namespace tarvel::arranger {

namespace {

// The range holds 28 semitones, so each pitch class occurs in it at least twice.
constexpr std::uint8_t lowest_bass_pitch = 28;
constexpr std::uint8_t highest_bass_pitch = 55;

// The octave repair depends on the lower leap limit of 12: with a smaller one, some pitch classes
// could lie out of reach of the previous note.
std::expected<void, GenerationError> check_limits(std::uint16_t recovery_ms, std::uint8_t max_leap) {
    if (recovery_ms >= 1 && recovery_ms <= 1000 && max_leap >= 12 && max_leap <= 24) return {};
    return std::unexpected(message_error("bass recovery must be 1..=1000 ms and maximum leap 12..=24 semitones"));
}

GenerationError song_generation_error(const sequencer::SongError& error) {
    if (error.kind == sequencer::SongError::Kind::InvalidChord) {
        return GenerationError{GenerationError::InvalidChord{error.message}};
    }
    return GenerationError{GenerationError::InvalidSong{error.message}};
}

// Every event the leap repair treats as sounding (any kind but 0) must already lie in the range the
// repair searches; otherwise the repair would have no pitch to fall back on.
std::expected<void, GenerationError> check_pitches(const std::vector<BassEvent>& line) {
    for (const BassEvent& event : line) {
        if (event.kind == bass_kind_unpitched) continue;
        if (event.pitch < lowest_bass_pitch || event.pitch > highest_bass_pitch) {
            return std::unexpected(message_error("bass playability requires pitched notes in MIDI range 28..=55"));
        }
    }
    return {};
}

// The floor of one also protects thin_line, which subtracts one from this unsigned value.
std::uint64_t recovery_ticks(std::uint16_t recovery_ms, float tempo_ceiling, std::uint16_t ticks_per_quarter) {
    return std::max<std::uint64_t>(1, sequencer::ms_to_ticks_ceil(recovery_ms, tempo_ceiling, ticks_per_quarter));
}

// Accented notes claim their starts first, so a weak note never pushes out a strong one.
std::uint64_t thin_line(std::vector<BassEvent>& line, std::uint64_t recovery) {
    // Being stable, the sort keeps list order between notes with the same start and accent status,
    // so the one listed first claims the tick.
    std::stable_sort(line.begin(), line.end(), [](const BassEvent& a, const BassEvent& b) {
        const bool a_accented = a.accent != 0;
        const bool b_accented = b.accent != 0;
        if (a_accented != b_accented) return a_accented;
        return a.start_tick < b.start_tick;
    });

    // A gap of exactly the recovery is allowed. With 58 ticks, a kept start blocks the 57 ticks on
    // either side of it.
    const std::uint64_t reach = recovery - 1;
    std::set<std::uint64_t> kept_starts;
    std::vector<BassEvent> kept;
    kept.reserve(line.size());
    std::uint64_t dropped = 0;
    for (BassEvent& event : line) {
        const std::uint64_t low = base::saturating_sub(event.start_tick, reach);
        const std::uint64_t high = base::saturating_add(event.start_tick, reach);
        // The search looks both ways because an accented note kept earlier in the walk may start
        // later in time. The first kept start at or above the lower edge settles it: if that one
        // lies past the upper edge, the window is empty. For a note at 50 with a reach of 57 the
        // window is 0 to 107, so a kept start at 100 drops it.
        const auto nearest = kept_starts.lower_bound(low);
        if (nearest != kept_starts.end() && *nearest <= high) {
            ++dropped;
            continue;
        }
        kept_starts.insert(event.start_tick);
        kept.push_back(std::move(event));
    }
    line = std::move(kept);
    return dropped;
}

// The pitch of `pitch`'s class inside the bass range, within `max_leap` of `previous`, nearest to
// `pitch` (the lower one on a tie).
std::optional<std::uint8_t> nearby_pitch(std::uint8_t pitch, std::uint8_t previous, std::uint8_t max_leap) {
    std::optional<std::uint8_t> best;
    int best_distance = std::numeric_limits<int>::max();
    for (int p = lowest_bass_pitch; p <= highest_bass_pitch; ++p) {
        // For pitch 55 after 28 with a limit of 12, the candidates of that class are 31, 43 and
        // 55, and 31 alone is within reach.
        if (p % 12 != pitch % 12 || std::abs(previous - p) > max_leap) continue;
        const int distance = std::abs(p - pitch);
        if (distance < best_distance) {
            best_distance = distance;
            best = static_cast<std::uint8_t>(p);
        }
    }
    return best;
}

std::uint64_t repair_leaps(std::vector<BassEvent>& line, std::uint8_t max_leap) {
    std::uint64_t repitched = 0;
    std::optional<std::uint8_t> previous;
    for (BassEvent& event : line) {
        // Unpitched events are neither moved nor remembered, so a leap is measured across them.
        if (event.kind == bass_kind_unpitched) continue;
        if (previous && std::abs(event.pitch - *previous) > max_leap) {
            const auto target = nearby_pitch(event.pitch, *previous, max_leap);
            // Cannot happen after the checks: the previous pitch is in range, and a reach of at
            // least 12 then covers 13 or more adjacent pitches of the range, which include every
            // pitch class.
            if (!target) {
                base::invariant_failure("two-octave bass range always contains a nearby pitch class");
            }
            event.pitch = *target;
            event.kind = bass_kind_pitched;
            ++repitched;
        }
        // The repaired pitch becomes the reference, so one move can cause another: 28, 55, 50 with
        // a limit of 12 becomes 28, 31, 38.
        previous = event.pitch;
    }
    return repitched;
}

// One player, one note at a time: each note ends no later than the next one starts.
void trim_to_next_start(std::vector<BassEvent>& line) {
    // Written as i + 1 < size because size - 1 would wrap on an empty line.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        // Needs the line in start order, or the unsigned difference would wrap. After thinning the
        // starts are at least one tick apart, so no note is cut to nothing.
        const std::uint64_t room = line[i + 1].start_tick - line[i].start_tick;
        line[i].duration_ticks = std::min(line[i].duration_ticks, room);
    }
}

}  // namespace

std::expected<BassPlayability, GenerationError> check_bass_playability(std::uint16_t recovery_ms, std::uint8_t max_leap,
                                                                       const sequencer::Song& song,
                                                                       std::vector<BassEvent>& line,
                                                                       float tempo_ceiling) {
    if (auto limits = check_limits(recovery_ms, max_leap); !limits) {
        return std::unexpected(limits.error());
    }
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(song_generation_error(valid.error()));
    }
    if (auto ceiling = check_playability_tempo_ceiling(song, tempo_ceiling); !ceiling) {
        return std::unexpected(ceiling.error());
    }
    if (auto pitches = check_pitches(line); !pitches) return std::unexpected(pitches.error());

    const std::uint64_t recovery = recovery_ticks(recovery_ms, tempo_ceiling, song.ticks_per_quarter);
    BassPlayability result;
    result.dropped_notes = thin_line(line, recovery);
    // Both steps below compare neighbours in the vector and depend on this order.
    std::stable_sort(line.begin(), line.end(),
                     [](const BassEvent& a, const BassEvent& b) { return a.start_tick < b.start_tick; });
    result.repitched_notes = repair_leaps(line, max_leap);
    trim_to_next_start(line);
    return result;
}

}  // namespace tarvel::arranger
