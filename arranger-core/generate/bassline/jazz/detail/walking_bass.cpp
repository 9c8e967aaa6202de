#include "arranger-core/generate/bassline/jazz/walking_bass.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "arranger-core/generate/bassline/jazz/detail/bass_position.hpp"
#include "arranger-core/generate/bassline/jazz/detail/profile_clock.hpp"
#include "base-core/invariant.hpp"
#include "harmony-core/chord_symbol.hpp"

namespace tarvel::arranger {

namespace {

// Touching chords meet within this many seconds (or beats, on the grid); float seconds drift.
constexpr double join_tolerance = 0.00001;
constexpr double max_beat_magnitude = 1e12;
// Chord boundaries arrive as float seconds converted from ticks by three rounded float operations,
// which leave a boundary less than three float steps from its exact time.
constexpr double boundary_rounding_steps = 3.0;
constexpr float max_seconds = std::numeric_limits<float>::max();
constexpr std::size_t max_notes_per_chord = 65536;
constexpr float chord_start_level = 0.91f;
constexpr float walking_level = 0.83f;
constexpr double played_fraction = 0.91;
constexpr std::uint8_t approach_mark = 4;

BassLineError timing_error() { return {BassLineError::Kind::InvalidTiming, {}}; }
BassLineError position_error() { return {BassLineError::Kind::NoPosition, {}}; }

// One chord of the walk: touching equal segments merged into one.
struct ChordItem {
    std::string label;
    float start = 0.0f;
    float end = 0.0f;
    std::optional<std::string> text;
    std::uint8_t level = 0;
    int root = 0;
    int bass = harmony::no_bass;
    std::vector<std::uint8_t> intervals;
};

bool valid_feel(const BassProfile& profile) {
    if (!std::isfinite(profile.drive) || profile.drive < 0.0f || profile.drive > 1.25f) return false;
    const auto& feel = profile.groove_feel;
    if (!feel || feel->kind != rhythm::GrooveKind::Swing) return true;
    return std::isfinite(feel->ratio) && feel->ratio >= 1.0f && feel->ratio <= 3.0f;
}

std::expected<std::vector<ChordItem>, BassLineError> chord_items(std::span<const ChordSegment> segments) {
    std::vector<ChordItem> items;
    for (const ChordSegment& segment : segments) {
        const auto chord = harmony::parse_chord_symbol(segment.label);
        if (!chord) return std::unexpected(bass_error_from_harmony_error(chord.error()));
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end) || segment.start < 0.0f ||
            segment.end <= segment.start) {
            return std::unexpected(timing_error());
        }
        if (!items.empty()) {
            ChordItem& previous = items.back();
            const double start = segment.start;
            if (start < previous.end - join_tolerance) return std::unexpected(timing_error());
            if (segment.label == previous.label && segment.text == previous.text && segment.level == previous.level &&
                start - previous.end <= join_tolerance) {
                previous.end = segment.end;
                continue;
            }
        }
        items.push_back({segment.label, segment.start, segment.end, segment.text, segment.level, chord->root,
                         chord->bass, chord->intervals});
    }
    return items;
}

// How far from a grid line a chord boundary at `seconds` still counts as on it. The boundary is
// known only to within its float rounding: on long charts (past about two minutes at 132 BPM) that
// spans more beats than join_tolerance, and a chord ending on a grid line would seem to end just
// after it, giving a note of no length on its end (or just after its start). The rounding is
// measured in the item's own beats per second, which a steep stretch of a beat table cannot blow up.
double grid_tolerance(float seconds, double beats_per_second) {
    const double float_step = static_cast<double>(std::nextafter(seconds, max_seconds)) - seconds;
    return std::max(join_tolerance, boundary_rounding_steps * float_step * beats_per_second);
}

// The beats the item's notes fall on: its first beat, then every grid step inside it.
std::expected<std::vector<double>, BassLineError> note_beats(const rhythm::BeatClock& clock, const ChordItem& item,
                                                             double step, double& last_beat) {
    const auto b0 = rhythm::beat_at_seconds(clock, item.start);
    const auto b1 = rhythm::beat_at_seconds(clock, item.end);
    if (!b0 || !b1 || !std::isfinite(*b0) || !std::isfinite(*b1) || std::fabs(*b0) > max_beat_magnitude ||
        std::fabs(*b1) > max_beat_magnitude || !(*b0 < *b1)) {
        return std::unexpected(timing_error());
    }
    const double beats_per_second = (*b1 - *b0) / (static_cast<double>(item.end) - item.start);
    const double start_tolerance = grid_tolerance(item.start, beats_per_second);
    const double end_tolerance = grid_tolerance(item.end, beats_per_second);
    std::vector<double> beats{*b0};
    for (double multiple = std::floor((*b0 + start_tolerance) / step) + 1.0;; multiple += 1.0) {
        const double beat = multiple * step;
        if (!(beat < *b1 - end_tolerance)) break;
        if (beats.size() == max_notes_per_chord) return std::unexpected(timing_error());
        beats.push_back(beat);
    }
    last_beat = *b1;
    return beats;
}

int pitch_class_of(int pitch) { return ((pitch % 12) + 12) % 12; }

// The register and the state that carries from note to note.
struct Walk {
    int lowest = 0;
    int highest = 0;
    int current = 0;
    int direction = 1;
    std::uint64_t step = 0;
    std::uint64_t seed = 0;
};

// The first pitch of a chord: its bass note (root without a slash bass) nearest the current pitch.
std::expected<int, BassLineError> first_pitch(const ChordItem& item, const Walk& walk, const BassProfile& profile) {
    const int target = item.bass != harmony::no_bass ? item.bass : item.root;
    std::optional<int> best;
    for (int pitch = walk.lowest; pitch <= walk.highest; ++pitch) {
        if (pitch_class_of(pitch) != target || !bass_position_of_pitch(pitch, profile)) continue;
        if (!best || std::abs(pitch - walk.current) < std::abs(*best - walk.current)) best = pitch;
    }
    if (!best) return std::unexpected(position_error());
    return *best;
}

// A chromatic neighbour (one or two semitones) of the next chord's first pitch, within reach.
int approach_pitch(int target, const Walk& walk, const BassProfile& profile) {
    std::vector<int> candidates;
    for (const int offset : {-1, 1, -2, 2}) {
        const int candidate = target + offset;
        if (walking_candidate_in_reach(candidate, walk.lowest, walk.highest, walk.current, profile)) {
            candidates.push_back(candidate);
        }
    }
    if (candidates.empty()) return walk.current;
    // On equal distance the neighbour that keeps the walk's direction into the target comes first.
    const auto against_direction = [&](int candidate) {
        return walk.direction > 0 ? candidate > target : candidate < target;
    };
    std::ranges::stable_sort(candidates, [&](int a, int b) {
        const int da = std::abs(a - walk.current);
        const int db = std::abs(b - walk.current);
        if (da != db) return da < db;
        return !against_direction(a) && against_direction(b);
    });
    const std::uint64_t choices = std::min<std::uint64_t>(candidates.size(), 2);
    return candidates[walk.seed % choices];
}

// The chord tone one step on: the preferred interval of this step, close to the current pitch and
// moving the walk's way, never standing still if it can help it.
std::expected<int, BassLineError> walking_pitch(const ChordItem& item, const Walk& walk, const BassProfile& profile) {
    const std::size_t tone_count = item.intervals.size();
    const int preferred = tone_count == 0 ? 0 : item.intervals[(walk.step + walk.step / 4) % tone_count] % 12;
    std::optional<int> best;
    int best_cost = 0;
    for (int pitch = walk.lowest; pitch <= walk.highest; ++pitch) {
        const int interval = pitch_class_of(pitch - item.root);
        const bool chord_tone =
            std::ranges::any_of(item.intervals, [&](std::uint8_t tone) { return tone % 12 == interval; });
        if (!chord_tone || std::abs(pitch - walk.current) > 7 || !bass_position_of_pitch(pitch, profile)) {
            continue;
        }
        const int motion = pitch - walk.current;
        const int sign = (motion > 0) - (motion < 0);
        const int cost = 8 * (interval != preferred) + 16 * (pitch == walk.current) + 2 * std::abs(motion) +
                         5 * (sign != walk.direction) - 8;
        if (!best || cost < best_cost) {
            best = pitch;
            best_cost = cost;
        }
    }
    if (!best) return std::unexpected(position_error());
    return *best;
}

BassNoteRole tone_role(int pitch, int root) {
    switch (pitch_class_of(pitch - root)) {
        case 3:
        case 4:
            return BassNoteRole::Third;
        case 6:
        case 7:
        case 8:
            return BassNoteRole::Fifth;
        default:
            return BassNoteRole::PassingTone;
    }
}

bool touches(const ChordItem& item, const ChordItem& next) {
    return std::fabs(static_cast<double>(next.start) - item.end) <= join_tolerance;
}

// Seconds of the note on `beat` that lasts 0.91 of the way to `following`, kept inside the chord.
std::expected<std::pair<float, float>, BassLineError> note_time(const rhythm::BeatClock& clock, const ChordItem& item,
                                                                double beat, double following) {
    const auto start = rhythm::seconds_at_beat(clock, beat);
    const auto end = rhythm::seconds_at_beat(clock, beat + played_fraction * (following - beat));
    if (!start || !end) return std::unexpected(timing_error());
    const float clamped_start = std::max(*start, item.start);
    const float clamped_end = std::min(*end, item.end);
    if (!(clamped_start < clamped_end)) return std::unexpected(timing_error());
    return std::pair{clamped_start, clamped_end};
}

}  // namespace

std::expected<std::vector<LineNote>, BassLineError> walk_bass_line(std::span<const ChordSegment> segments,
                                                                   const BassProfile& profile, std::uint64_t seed) {
    if (!valid_feel(profile)) return std::unexpected(timing_error());
    const auto clock = profile_beat_clock(profile);
    if (!clock) return std::unexpected(clock.error());
    const auto items = chord_items(segments);
    if (!items) return std::unexpected(items.error());

    const int lowest = fret::tuning_lowest_note(profile_tuning(profile)).midi;
    Walk walk{lowest, std::min(lowest + 27, 60), lowest + 8, seed % 2 == 1 ? -1 : 1, seed % 4, seed};
    const double step = profile.notes_per_beat == 1 ? 1.0 : 2.0;
    const float first_level = std::clamp(chord_start_level * profile.drive, 0.0f, 1.0f);
    const float other_level = std::clamp(walking_level * profile.drive, 0.0f, 1.0f);

    std::vector<LineNote> notes;
    std::optional<int> approached;  // the pitch the previous chord's approach note leads into
    for (std::size_t index = 0; index < items->size(); ++index) {
        const ChordItem& item = (*items)[index];
        const ChordItem* next = index + 1 < items->size() ? &(*items)[index + 1] : nullptr;
        double last_beat = 0.0;
        const auto beats = note_beats(*clock, item, step, last_beat);
        if (!beats) return std::unexpected(beats.error());

        std::optional<int> leads_into;
        for (std::size_t n = 0; n < beats->size(); ++n) {
            const bool first = n == 0;
            const bool approach = !first && n + 1 == beats->size() && next != nullptr && touches(item, *next);
            int pitch = 0;
            BassNoteRole role = BassNoteRole::Root;
            if (first) {
                if (approached) {
                    pitch = *approached;
                } else {
                    const auto found = first_pitch(item, walk, profile);
                    if (!found) return std::unexpected(found.error());
                    pitch = *found;
                }
            } else if (approach) {
                const auto target = first_pitch(*next, walk, profile);
                if (!target) return std::unexpected(target.error());
                pitch = approach_pitch(*target, walk, profile);
                leads_into = *target;
                role = BassNoteRole::Approach;
            } else {
                const auto found = walking_pitch(item, walk, profile);
                if (!found) return std::unexpected(found.error());
                pitch = *found;
                role = tone_role(pitch, item.root);
            }

            if (pitch >= lowest + 22) walk.direction = -1;
            else if (pitch <= lowest + 5) walk.direction = 1;
            walk.current = pitch;
            ++walk.step;

            const double following = n + 1 < beats->size() ? (*beats)[n + 1] : last_beat;
            const auto time = note_time(*clock, item, (*beats)[n], following);
            if (!time) return std::unexpected(time.error());
            const auto position = bass_position_of_pitch(pitch, profile);
            if (!position) base::invariant_failure("walking pitches are chosen playable");

            LineNote note;
            note.label = item.label;
            note.text = item.text;
            note.start = time->first;
            note.end = time->second;
            note.pitch = static_cast<std::uint16_t>(pitch);
            note.pitch_class = static_cast<std::uint8_t>(pitch_class_of(pitch));
            note.position = *position;
            note.role = role;
            note.velocity_level = first ? first_level : other_level;
            note.accent = first ? 1 : 0;
            if (approach) note.extra.push_back(approach_mark);
            note.level = item.level;
            notes.push_back(std::move(note));
        }
        approached = leads_into;
    }
    return notes;
}

}  // namespace tarvel::arranger
