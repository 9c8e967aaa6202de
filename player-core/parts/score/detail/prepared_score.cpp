/*
 * Turns a scorer's raw notes and pedal entries into a finished score, then answers questions about
 * it. finalize_score sorts, cuts and drops notes, adds their starts and ends to the timeline and
 * reads the pedal states back out of it; each step needs the one before. The queries change
 * nothing, and the two position lookups rely on grips and pedal entries lying in tick order.
 */
#include "player-core/parts/score/prepared_score.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base-core/checked_math.hpp"

namespace tarvel::player {
namespace {

constexpr std::size_t keys_per_lane = 128;
// One lane of next-start ticks per key for most parts; guitar has one lane per string after it.
constexpr std::size_t next_start_table_size = keys_per_lane * 7;

// Start comes first so that a backward walk meets later notes before earlier ones. Notes equal in
// all three keep their input order under the stable sort.
bool event_before(const NoteEvent& a, const NoteEvent& b) {
    return std::tie(a.start, a.voice, a.note) < std::tie(b.start, b.voice, b.note);
}

bool is_note_kind(TimelineKind kind) { return kind == TimelineKind::note_end || kind == TimelineKind::note_start; }

// At one tick the enum's numeric value decides, so a key's old note ends before its next one
// starts. Pedal entries of one kind compare equal and keep the order they were added in.
bool timeline_before(const TimelineEntry& a, const TimelineEntry& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.kind != b.kind) return a.kind < b.kind;
    return is_note_kind(a.kind) && a.index < b.index;
}

// Walks the sorted events backwards, remembering per key where the following note starts. With a
// length of 1920, notes 0-1500 and 960-2000 on one key become 0-960 and 960-1920.
std::expected<void, std::string> cut_overlaps(PreparedScore& score) {
    const bool guitar = score.part == static_cast<std::uint8_t>(PartRole::Guitar);
    std::vector<std::uint64_t> next_start(next_start_table_size, score.length_ticks);
    for (auto event = score.events.rbegin(); event != score.events.rend(); ++event) {
        if (event->note >= keys_per_lane || event->velocity < 1 || event->velocity > 127 ||
            event->start >= score.length_ticks) {
            return std::unexpected(std::string("Invalid note on the performance clock"));
        }
        // Checked before the lookup: string 5 uses the seventh and last lane of the table.
        if (guitar && event->voice > 5) return std::unexpected(std::string("Invalid string"));
        const std::size_t lane = guitar ? keys_per_lane * (event->voice + 1u) : 0;
        std::uint64_t& next = next_start[lane + event->note];
        event->end = std::min(event->end, next);
        next = event->start;
    }
    return {};
}

}  // namespace

std::expected<void, std::string> finalize_score(PreparedScore& score) {
    std::stable_sort(score.events.begin(), score.events.end(), event_before);
    if (auto cut = cut_overlaps(score); !cut) return cut;
    std::erase_if(score.events, [](const NoteEvent& event) { return event.end <= event.start; });

    // The scorer's pedal entries stay and the notes are appended, so a second call on the same
    // score would enter its notes twice.
    score.timeline.reserve(score.timeline.size() + 2 * score.events.size());
    score.longest_ticks = 0;
    // Indices are taken after the removal above, because erasing shifts positions.
    for (std::size_t k = 0; k < score.events.size(); ++k) {
        const NoteEvent& event = score.events[k];
        score.timeline.push_back({TimelineKind::note_start, k, event.start});
        score.timeline.push_back({TimelineKind::note_end, k, event.end});
        score.longest_ticks = std::max(score.longest_ticks, event.end - event.start);
    }
    std::stable_sort(score.timeline.begin(), score.timeline.end(), timeline_before);

    score.pedal.clear();
    for (const TimelineEntry& entry : score.timeline) {
        if (entry.kind == TimelineKind::pedal_down) score.pedal.push_back({entry.tick, 1});
        // Cutting all sound also counts as lifting the pedal.
        if (entry.kind == TimelineKind::pedal_up || entry.kind == TimelineKind::all_sound_off) {
            score.pedal.push_back({entry.tick, 0});
        }
    }
    return {};
}

bool segments_equal(const std::vector<Segment>& a, const std::vector<Segment>& b) { return a == b; }

std::optional<GripEntry> score_entry_at_beat(const PreparedScore& score, double beat) {
    // A NaN or infinite beat names no position of the loop.
    if (score.grips.empty() || score.ticks_per_beat == 0 || score.length_ticks == 0 || !std::isfinite(beat)) {
        return std::nullopt;
    }
    const double loop_beats = static_cast<double>(score.length_ticks) / static_cast<double>(score.ticks_per_beat);
    double wrapped = std::fmod(beat, loop_beats);
    // fmod keeps the sign of its input: in a four-beat loop, beat -1.5 becomes 2.5 here.
    if (wrapped < 0.0) wrapped += loop_beats;
    const std::uint64_t tick = base::saturating_cast<std::uint64_t>(wrapped * score.ticks_per_beat);
    const auto after = std::upper_bound(score.grips.begin(), score.grips.end(), tick,
                                        [](std::uint64_t t, const GripEntry& grip) { return t < grip.start; });
    if (after == score.grips.begin()) return std::nullopt;
    const GripEntry& grip = *std::prev(after);
    if (grip.end > tick) return grip;
    return std::nullopt;
}

std::uint8_t score_control_at(const PreparedScore& score, double position_ticks) {
    // The last entry strictly before the position: entries at the position have not acted yet.
    const auto at_or_after = std::partition_point(score.pedal.begin(), score.pedal.end(), [&](const PedalEntry& entry) {
        return static_cast<double>(entry.tick) < position_ticks;
    });
    if (at_or_after == score.pedal.begin()) return 0;
    return std::prev(at_or_after)->down;
}

namespace {

using NoteKey = std::tuple<std::uint64_t, std::uint8_t, std::uint8_t>;  // eighth, note, voice

// The window tests the raw start, while the key rounds it to the nearest eighth of a beat: at 480
// ticks per beat, 950 gives (240 + 7600) / 480 = 16, the same as 960. Sorting makes event order
// irrelevant.
std::vector<NoteKey> keys_in_window(const PreparedScore& score, std::uint64_t first, std::uint64_t end,
                                    std::uint64_t ticks_per_beat) {
    std::vector<NoteKey> keys;
    for (const NoteEvent& event : score.events) {
        if (event.start < first || event.start >= end) continue;
        const std::uint64_t eighth = base::saturating_add<std::uint64_t>(
                                         ticks_per_beat / 2, base::saturating_mul<std::uint64_t>(event.start, 8)) /
                                     ticks_per_beat;
        keys.emplace_back(eighth, event.note, event.voice);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

bool score_differs_in_range(const PreparedScore& candidate, const PreparedScore& reference,
                            std::optional<Beats> range) {
    // These differences count even when the candidate has no notes in the range.
    if (candidate.part != reference.part || candidate.ticks_per_beat != reference.ticks_per_beat ||
        !segments_equal(candidate.segments, reference.segments)) {
        return true;
    }
    const std::uint64_t tpb = candidate.ticks_per_beat;
    // keys_in_window divides by this value.
    if (tpb == 0) return false;
    const std::uint64_t first = range ? std::uint64_t{range->first} * tpb : 0;
    const std::uint64_t end = range ? std::uint64_t{range->end} * tpb : candidate.length_ticks;
    const std::vector<NoteKey> new_keys = keys_in_window(candidate, first, end, tpb);
    if (new_keys.empty()) return false;
    return new_keys != keys_in_window(reference, first, end, tpb);
}

}  // namespace tarvel::player
