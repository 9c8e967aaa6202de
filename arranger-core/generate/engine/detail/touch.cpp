/*
 * Reshapes bass notes and drum hits in place, changing velocity, length, accent and articulation
 * while start times stay as they are. For bass, the drum onsets are sorted, the timing window and
 * the chord and section lookup are built once, and each touchable note then goes to the one helper
 * its mode selects. The legato helper also needs the following event, so list order matters there.
 * For drums, a per-hit pass for the touch mode runs first and the chord-change accents are added
 * on top of its result.
 */
#include "arranger-core/generate/engine/touch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "arranger-core/generate/phrase/song_cover.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "sequencer-core/model/clock.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

namespace tarvel::arranger {
namespace {

// Takes an int so that a velocity plus a negative offset arrives unwrapped. The result stays in
// 1..127, never 0: 9 - 8 gives 1, and 125 + 4 = 129 gives 127.
std::uint8_t clamp_touched_velocity(int value) {
    if (value < 2) return 1;
    if (value > 127) return 127;
    return static_cast<std::uint8_t>(value);
}

// Ascending copy of the reference onsets: insertion sort for short lists, merge sort above.
std::vector<std::uint64_t> sorted_reference_ticks(std::span<const std::uint64_t> ticks) {
    // lock_to_drums bisects this list, so it has to ascend; the caller's span is read-only, hence
    // the copy.
    std::vector<std::uint64_t> sorted(ticks.begin(), ticks.end());
    if (sorted.size() <= 20) {
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            const auto value = sorted[i];
            std::size_t j = i;
            for (; j > 0 && sorted[j - 1] > value; --j) sorted[j] = sorted[j - 1];
            sorted[j] = value;
        }
    } else {
        std::stable_sort(sorted.begin(), sorted.end());
    }
    return sorted;
}

// Expects references in ascending order and in the same ticks as the event. A note within window
// of an onset gets louder and accented and keeps its length; any other note gets softer and
// shorter.
void lock_to_drums(BassEvent& event, std::span<const std::uint64_t> references, std::uint64_t window) {
    const auto s = event.start_tick;
    // Stops at 0 for notes near the start, where the unsigned subtraction would wrap and skip
    // every onset.
    const auto from = s > window ? s - window : 0;
    const auto found = std::lower_bound(references.begin(), references.end(), from);
    const int v = event.velocity;
    if (found != references.end()) {
        // One candidate is enough: onsets before it lie more than window ahead of the note, and
        // later ones are no closer if this one is past the window.
        const auto distance = *found > s ? *found - s : s - *found;
        if (distance <= window) {
            event.velocity = v < 116 ? static_cast<std::uint8_t>(v + 11) : 127;
            event.accent = 1;
            return;
        }
    }
    event.velocity = v < 14 ? 1 : static_cast<std::uint8_t>(v - 12);
    // Three fifths of the length, so 500 becomes 300; the floor of 1 keeps a one-tick note from
    // dropping to 0.
    event.duration_ticks = std::max<std::uint64_t>(1, event.duration_ticks * 3 / 5);
}

void play_short(BassEvent& event, std::uint16_t ticks_per_quarter) {
    if (event.articulation != BassArticulation::Pick) event.articulation = BassArticulation::PalmMute;
    // With 2 ticks per quarter the cap below would be 2 * 2 / 5 = 0 and notes would lose their
    // length; 3 is the smallest value that still gives 1.
    if (ticks_per_quarter < 3) base::invariant_failure(base::invariant_text::input_is_validated);
    const auto d = event.duration_ticks;
    // Takes the smaller of three fifths of the length and two fifths of a quarter. At 960 ticks
    // per quarter the cap is 384, so 100 becomes 60 and 1000 becomes 384. A product that saturates
    // still ends at the cap.
    event.duration_ticks = base::saturating_mul<std::uint64_t>(3, d) < 5
                               ? 1
                               : std::min<std::uint64_t>(base::saturating_mul<std::uint64_t>(3, d) / 5,
                                                         2 * std::uint64_t{ticks_per_quarter} / 5);
    event.velocity = clamp_touched_velocity(event.velocity + (event.accent != 0 ? 4 : -8));
}

// Holds references and a span, so the song, the cover and the shift list must outlive it;
// apply_event_touch keeps it on its own stack for one pass.
struct LegatoContext {
    const sequencer::Song& song;
    const SongCover& cover;
    std::uint64_t tick_offset;
    std::span<const std::uint64_t> shift_ticks;  // per event; empty when no hand is modelled
};

// The end of the chord and the section holding a note, in the line's own ticks.
std::uint64_t legato_limit(const LegatoContext& context, std::uint64_t start) {
    // Chords and sections are stored in song ticks, so the offset is added for the lookup and
    // taken off the ends that are found.
    const auto lookup = base::saturating_add(start, context.tick_offset);
    const auto length = context.song.length_ticks;
    const auto* chord = context.cover.chord(lookup);
    const auto* section = context.cover.section(lookup);
    const auto chord_limit = chord != nullptr ? base::saturating_sub(chord_end(*chord), context.tick_offset) : length;
    const auto section_limit =
        section != nullptr ? base::saturating_sub(section->end_tick, context.tick_offset) : length;
    return std::min(chord_limit, section_limit);
}

void join_legato(const LegatoContext& context, std::vector<BassEvent>& events, std::size_t index,
                 std::uint64_t next_start) {
    auto& event = events[index];
    const auto s = event.start_tick;
    // Skips a next note that does not start later, which also keeps the subtraction below from
    // wrapping. A next note exactly on the limit still joins.
    if (!(s < next_start) || legato_limit(context, s) < next_start) return;
    const auto end = base::saturating_add(s, event.duration_ticks);
    const auto gap = next_start > end ? next_start - end : 0;
    // A rest longer than a quarter is kept as a rest; a gap of exactly one quarter is still
    // closed.
    if (gap > context.song.ticks_per_quarter) return;

    const auto target = next_start - s;
    auto allowance = target;
    if (index < context.shift_ticks.size()) {
        const auto shift = context.shift_ticks[index];
        // A shift longer than the distance to the next note leaves no allowance, and the max below
        // then keeps the old length.
        allowance = target > shift ? target - shift : 0;
    }
    // Legato needs nine tenths of the distance after the hand shift. For a target of 960 that is
    // 864, so a 95 tick shift (865) passes and a 108 tick shift (852) does not.
    if (event.articulation != BassArticulation::Pick && allowance >= 9 * target / 10) {
        event.articulation = BassArticulation::Legato;
    }
    // Extends to 97 percent of the distance or to the allowance, whichever is less, and never
    // shortens: for 960 the aim is 931, but a note already 1000 long keeps its length.
    event.duration_ticks = std::max(event.duration_ticks, std::min(allowance, 97 * target / 100));
    event.velocity = clamp_touched_velocity(event.velocity + (event.accent != 0 ? -2 : -7));
}

bool is_touchable(const BassEvent& event) {
    return is_pitched(event) && event.role != BassNoteRole::GhostNote && event.articulation != BassArticulation::Ghost;
}

// Tests the articulation alone; the callers check for a snare themselves.
bool is_snare_ghost(const DrumHit& hit) { return hit.articulation == drum_articulation::ghost; }

bool is_tom(DrumKind kind) { return kind == DrumKind::LowTom || kind == DrumKind::MidTom || kind == DrumKind::HighTom; }

// The velocity offset of one hit under a drum touch mode; may recolour the hit on the way.
int drum_kind_offset(DrumHit& hit, std::uint8_t mode) {
    const auto kind = hit.kind;
    const bool hi_hat = kind == DrumKind::ClosedHiHat || kind == DrumKind::OpenHiHat;
    if (mode == 1) {
        if (kind == DrumKind::Snare) {
            if (is_snare_ghost(hit)) {
                // Ghost strokes are pulled into 24..44 here, and the zero offset returned keeps
                // them in that range.
                hit.velocity = std::clamp<std::uint8_t>(hit.velocity, 24, 44);
                return 0;
            }
            return hit.fill != 0 ? 0 : 5;
        }
        if (hi_hat) return hit.accent != 0 ? 0 : -8;
        return 0;
    }
    if (mode == 2) {
        if (kind == DrumKind::Kick) return 5;
        if (kind == DrumKind::Snare) {
            if (is_snare_ghost(hit) || hit.fill != 0) return 0;
            hit.accent = 1;
            hit.articulation = drum_articulation::accent;
            return 15;
        }
        if (hi_hat || kind == DrumKind::Ride) return -10;
        return 0;
    }
    // Reached for any mode other than 1 and 2, so mode 4 acts like 3.
    if (is_tom(kind)) return 0;
    if (hi_hat || kind == DrumKind::Ride || kind == DrumKind::Crash) return -13;
    if (kind == DrumKind::Kick) return -7;
    if (kind == DrumKind::Snare && !is_snare_ghost(hit) && hit.fill == 0) {
        hit.articulation = drum_articulation::side_stick_alt;
        return -16;
    }
    return 0;
}

bool is_chord_change(const sequencer::ChordEvent& first, const sequencer::ChordEvent& second) {
    using sequencer::ChordKind;
    if (first.kind == ChordKind::FreeLabel || second.kind == ChordKind::FreeLabel) return false;
    if (first.kind == second.kind && first.root == second.root && first.bass == second.bass) {
        return false;
    }
    return first.weight > 0.0f && second.weight > 0.0f;
}

// The hits in start order (ties in part order), so the hits near a chord change are found by
// bisection instead of by a scan of the whole part per change.
std::vector<std::size_t> hits_by_start(const std::vector<DrumHit>& hits) {
    // Sorts indices, not hits, so the part keeps its order. The accents never write start, so one
    // ordering serves all chord changes.
    std::vector<std::size_t> order(hits.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::stable_sort(order, {}, [&](std::size_t i) { return hits[i].start; });
    return order;
}

// Each hit is touched on its own, so the order the window's hits are visited in changes nothing.
void accent_chord_change(std::vector<DrumHit>& hits, const std::vector<std::size_t>& by_start, std::uint64_t change,
                         std::uint64_t beat_ticks) {
    // With a beat of 960 ticks and a change at 1920, w is 120 and the window runs from 1320 to
    // 2040, both ends included.
    const auto w = std::max<std::uint64_t>(1, beat_ticks / 8);
    const auto from = base::saturating_sub(base::saturating_sub(change, w), beat_ticks / 2);
    const auto to = base::saturating_add(change, w);
    const auto first = std::ranges::partition_point(by_start, [&](std::size_t i) { return hits[i].start < from; });
    for (auto at = first; at != by_start.end() && hits[*at].start <= to; ++at) {
        DrumHit& hit = hits[*at];
        if (hit.fill != 0 || hit.velocity == 0 || hit.articulation == drum_articulation::ghost ||
            hit.articulation == drum_articulation::choke) {
            continue;
        }
        const auto distance = hit.start > change ? hit.start - change : change - hit.start;
        int offset = 0;
        // The window ends w after the change, so a hit further away than w can only be an early
        // one.
        if (distance > w) {
            const bool plain_time = hit.kind == DrumKind::ClosedHiHat || hit.kind == DrumKind::Ride;
            if (plain_time && hit.accent == 0) offset = -5;
        } else {
            if (hit.kind == DrumKind::Kick) {
                offset = 10;
            } else if (hit.kind == DrumKind::Snare || hit.kind == DrumKind::ClosedHiHat ||
                       hit.kind == DrumKind::OpenHiHat || hit.kind == DrumKind::Ride) {
                offset = 6;
            }
            hit.accent = 1;
        }
        hit.velocity = clamp_touched_velocity(hit.velocity + offset);
    }
}

void accent_chord_changes(const sequencer::Song& song, std::vector<DrumHit>& hits) {
    const auto clock = sequencer::song_clock(song);
    if (!clock) return;
    const std::vector<std::size_t> by_start = hits_by_start(hits);
    for (std::size_t i = 0; i + 1 < song.chords.size(); ++i) {
        const auto& first = song.chords[i];
        const auto& second = song.chords[i + 1];
        if (second.start_tick != chord_end(first) || !is_chord_change(first, second)) continue;
        const auto position = sequencer::clock_position_at(*clock, second.start_tick);
        // A change on a bar line gets no accent, only one inside a bar.
        if (!position || position->offset_in_bar == 0) continue;
        accent_chord_change(hits, by_start, second.start_tick, position->beat_ticks);
    }
}

}  // namespace

std::uint64_t touch_window_ticks(const sequencer::Song& song) {
    return sequencer::seconds_to_ticks_nearest(0.028, song.tempo, song.ticks_per_quarter);
}

// Only the mark on the position being left counts, and the distance is the same up or down the
// neck. Rounding up keeps the reserved time from falling short of the shift.
std::uint64_t fret_shift_ticks(const sequencer::Song& song, std::uint16_t ms_per_fret, const TouchFretPosition& from,
                               const TouchFretPosition& to) {
    if (from.shift == 0) return 0;
    const double frets = std::abs(static_cast<double>(from.fret) - static_cast<double>(to.fret));
    const double ms = static_cast<double>(ms_per_fret) * frets;
    return sequencer::ms_to_ticks_ceil(ms, song.tempo, song.ticks_per_quarter);
}

// Measures between hand positions instead of frets, so two frets reached from one position cost no
// time; leaving fret 0 is free too.
std::uint64_t fret_shift_ticks(const sequencer::Song& song, std::uint16_t ms_per_fret, const BassFingering& from,
                               const BassFingering& to) {
    if (from.fret == 0) return 0;
    const double positions = std::abs(static_cast<double>(from.hand_position) - static_cast<double>(to.hand_position));
    return sequencer::ms_to_ticks_ceil(static_cast<double>(ms_per_fret) * positions, song.tempo,
                                       song.ticks_per_quarter);
}

void apply_event_touch(const sequencer::Song& song, std::uint64_t tick_offset, std::vector<BassEvent>& events,
                       std::span<const std::uint64_t> reference_ticks, std::uint8_t mode,
                       const std::optional<TouchFretboard>& fretboard) {
    std::vector<std::uint64_t> shifts;
    if (fretboard) {
        const auto& positions = fretboard->positions;
        shifts.assign(positions.size(), 0);
        // The last entry stays 0, having no next position. Without a fretboard the list stays
        // empty and legato reserves no shift time.
        for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
            shifts[i] = fret_shift_ticks(song, fretboard->shift_ms_per_fret, positions[i], positions[i + 1]);
        }
    }
    apply_event_touch(song, tick_offset, events, reference_ticks, mode, shifts);
}

// Reference ticks are compared directly with event starts, so both must use the line's ticks;
// tick_offset serves only the legato lookups. An unknown mode changes nothing.
void apply_event_touch(const sequencer::Song& song, std::uint64_t tick_offset, std::vector<BassEvent>& events,
                       std::span<const std::uint64_t> reference_ticks, std::uint8_t mode,
                       std::span<const std::uint64_t> shift_ticks) {
    const auto references = sorted_reference_ticks(reference_ticks);
    const auto window = touch_window_ticks(song);
    const SongCover cover(song);
    const LegatoContext legato{song, cover, tick_offset, shift_ticks};
    for (std::size_t i = 0; i < events.size(); ++i) {
        auto& event = events[i];
        if (!is_touchable(event)) continue;
        if (mode == bass_touch_lock_to_drums) {
            lock_to_drums(event, references, window);
        } else if (mode == bass_touch_short) {
            play_short(event, song.ticks_per_quarter);
        } else if (mode == bass_touch_legato && i + 1 < events.size() && is_pitched(events[i + 1])) {
            join_legato(legato, events, i, events[i + 1].start_tick);
        }
    }
}

void apply_drum_touch(const sequencer::Song& song, const GenerationOptions& options, std::vector<DrumHit>& hits) {
    if (options.locks.drums != 0) return;
    if (options.drum_touch_mode != 0) {
        for (auto& hit : hits) {
            if (hit.articulation == drum_articulation::choke) continue;
            // Kept as its own statement because the call may rewrite hit.velocity, which the next
            // line must read afterwards.
            const int offset = drum_kind_offset(hit, options.drum_touch_mode);
            hit.velocity = clamp_touched_velocity(hit.velocity + offset);
        }
    }
    // Runs second, so offsets add up: a kick of 100 on a change under mode 2 goes to 105 and then
    // 115.
    if (options.drum_chord_accent == 1) accent_chord_changes(song, hits);
}

}  // namespace tarvel::arranger
